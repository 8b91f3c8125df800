// n coroutines started, each pausing once (all n suspended together), then
// each resumed to its end.
n := System args at(1) asNumber
main := Coroutine currentCoroutine
done := 0
coros := list()
for(i, 1, n,
    c := coroFor(main resume; done = done + 1)
    c setParentCoroutine(main)
    coros append(c)
    c run
)
coros foreach(c, c resume)
writeln(done)
