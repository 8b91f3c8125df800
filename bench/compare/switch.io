// n yield/resume pairs between the main coroutine and one other.
n := System args at(1) asNumber
main := Coroutine currentCoroutine
count := 0
c := coroFor(loop(count = count + 1; main resume))
c setParentCoroutine(main)
c run
for(i, 2, n, c resume)
writeln(count)
