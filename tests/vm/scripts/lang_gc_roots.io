// Values the evaluator holds must survive a collection (run under IO_GC_STRESS).
// A method that replaces its own slot keeps running its body.
Lobby doString("Lobby once := method(Lobby once = nil; list(1, 2); list(3) println; \"body done\" println)")
once
once println
// forward removing itself
F := Object clone
F forward := method(F forward = nil; list(0); list(call message name) println)
F ghost
// while answers its last body value, even when the condition allocates
i := 0
x := while(list(i) at(0) < 3, i = i + 1; list(i, i * 10))
x println
// native code recursing without end raises instead of crashing
l := list(1)
l append(l)
e := try(l asString)
e error println
