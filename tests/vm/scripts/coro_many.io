// Thousands of coroutines suspended together while the collector runs:
// each keeps its own locals, and finished ones let their stacks go.
main := Coroutine currentCoroutine
sum := 0
start := method(i,
    c := coroFor(v := list(i); main resume; sum = sum + v first)
    c setParentCoroutine(main)
    c run
    c
)
coros := list()
for(i, 1, 1000, coros append(start(i)))
Collector collect
coros foreach(c, c resume)
writeln(sum, " ", coros select(c, c result isNil) size)
coros = nil
Collector collect
// as many again, one after the other, on reused stacks
for(i, 1, 1000, c := start(i); c resume)
writeln(c result)
