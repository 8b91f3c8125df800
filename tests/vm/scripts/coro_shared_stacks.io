// Far more coroutines suspended at once than machine stacks are kept: they
// take turns on the stacks, each copied back to its own addresses before it
// runs, whether it waits shallow or deep, is resumed by one that shares its
// stack, or is unwound there once nothing reaches it.
n := 600
seed := 1
random := method(m, seed = (seed * 16807) % 2147483647; seed % m)
main := Coroutine currentCoroutine
coros := list()
hits := list()
steps := 0
checked := 0
// locals on both sides of the switch, checked once it comes back
deep := method(d, k,
    x := d * 3 + k
    if(d == 0, hop(k), deep(d - 1, k))
    if(x != d * 3 + k, writeln("corrupted at ", k))
    checked = checked + 1
)
hop := method(k,
    steps = steps + 1
    hits atPut(k, hits at(k) + 1)
    if(steps >= 4000, main resume)
    coros at(random(n)) resume
)
start := method(k,
    c := coroFor(loop(deep(random(6), k)))
    c setParentCoroutine(main)
    c
)
for(k, 0, n - 1, hits append(0); coros append(start(k)))
coros at(0) resume
writeln(steps, " steps, ", hits reduce(+), " hits on ", hits select(x, x > 0) size, " coroutines, ", checked, " checked")

// as many again resumed in order, each once, to their end
done := 0
order := list()
for(k, 1, n,
    c := coroFor(main resume; done = done + 1)
    c setParentCoroutine(main)
    c run
    order append(c)
)
order foreach(c, c resume)
writeln(done, " ended")

links := coros map(c, WeakLink clone setLink(c))
killer := coroFor(Lobby coros = nil; Lobby c = nil; Collector collect; main resume)
killer setParentCoroutine(main)
killer run
writeln(links select(l, l link isNil) size, " of ", n, " collected")
