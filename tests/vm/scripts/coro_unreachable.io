// Suspended coroutines nothing reaches are collected with what they hold;
// those the running code, the queue, a parent chain or a future reaches stay
// and still run. The links are weak: nil once their target is collected.
main := Coroutine currentCoroutine
weak := method(x, WeakLink clone setLink(getSlot("x")))
gone := method(links, links select(l, l link isNil) size)
// a coroutine that makes a large text and waits in `body`, suspended;
// answers weak links to the coroutine and to the text
paused := method(body,
    c := coroFor(s := "x" repeated(100000); main resume; body call; writeln("never"))
    c setParentCoroutine(main)
    c run
    list(weak(c), weak(c getSlot("runLocals") s))
)

writeln("-- unreachable: collected, the code after the switch never runs")
cases := list(
    list("paused", block(nil)),
    list("in a foreach", block(list(1, 2) foreach(x, main resume))),
    list("in a map", block(list(1, 2) map(x, main resume; x))),
    list("in a try", block(try(main resume))),
    list("in a method", block(method(main resume) call)),
    list("in sortBy", block(list(2, 1) sortBy(block(a, b, main resume; a < b))))
)
cases foreach(k,
    links := list()
    50 repeat(links appendSeq(paused(k at(1))))
    Collector collect
    writeln(k at(0), ": ", gone(links), " of ", links size, " gone")
)

writeln("-- an idle actor nothing reaches")
a := Object clone do(ping := method(writeln("ping")))
a @@ping
yield
links := list(weak(a actorCoroutine))
a = nil
Collector collect
writeln(gone(links), " of 1 gone")

writeln("-- reachable: kept and resumable")
// running, with nothing else reaching it
c := coroFor(Lobby c = nil; Collector collect; writeln("running one survives"); main resume)
c setParentCoroutine(main)
c run
held := list()
c := coroFor(main resume; writeln("held resumed"); main resume)
c setParentCoroutine(main)
c run
held append(c)
// reached only as the parent of a held one
p := coroFor(main resume; writeln("parent resumed"))
p setParentCoroutine(main)
p run
q := coroFor(main resume; writeln("child ends"))
q setParentCoroutine(p)
q run
held append(q)
p = nil
q = nil
// in the queue
coroDoLater(writeln("queued runs"))
// waiting on a future of a live actor
actor := Object clone do(slow := method(yield; yield; 21))
got := nil
coroDoLater(v := actor @slow; got = v * 2)
yield
links := held map(c, weak(c))
Collector collect
writeln("held: ", gone(links), " gone")
held foreach(c, c resume)
Scheduler waitForCorosToComplete
writeln("future's waiter got ", got)
