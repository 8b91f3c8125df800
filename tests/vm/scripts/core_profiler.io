// Profiler, Block and CFunction profiling: activations add the processor
// time they take. Times vary, so only what is stable is printed.
f := method(n, s := 0; for(i, 1, n, s = s + i); s)
fib := method(n, if(n < 2, n, fib(n - 1) + fib(n - 2)))
outer := method(fib(14))

// Profiler start and stop time the code between, blocks and natives alike;
// the profiler's own methods and switches are not timed
Profiler start
f(300)
outer
Profiler stop
timed := Profiler timedObjects
list(
    "getSlot(\"f\") profilerTime > 0",
    "timed contains(getSlot(\"f\"))",
    "Object getSlot(\"for\") profilerTime > 0",
    "timed contains(Object getSlot(\"updateSlot\"))",
    "timed contains(Number getSlot(\"+\"))",
    "timed contains(Profiler getSlot(\"stop\"))",
    "timed contains(Profiler getSlot(\"setProfiling\"))",
    "timed contains(Block getSlot(\"setProfilerOn\"))",
    "timed contains(CFunction getSlot(\"setProfilerOn\"))",
    // a recursion counts each second once: fib's time is within its caller's
    "getSlot(\"fib\") profilerTime <= getSlot(\"outer\") profilerTime",
    "Object getSlot(\"if\") profilerTime <= getSlot(\"outer\") profilerTime",
    "Profiler reset == Profiler",
    "getSlot(\"f\") profilerTime",
    "Profiler timedObjects",
    // natives timed no longer, the evaluator's own ways answer as before
    "list(f(100), fib(10), block(x, x * 2) call(4), if(1 < 2, 3, 4))"
) foreach(c, writeln(c, " => ", doString(c)))

// Every way a block or native runs is timed: each case runs its code with
// one kind of profiling on, then tells whether the object named got time.
sq := method(x, x * x)
twice := method(x, y := x + x; y)
argc := method(call argCount)
inc := block(x, x + 1)
less := block(a, b, a < b)
timedIn := method(kind, code, timed,
    Profiler reset
    kind setProfilerOn(true)
    doString(code)
    kind setProfilerOn(false)
    doString(timed) profilerTime > 0
)
list(
    list(Block, "for(i, 1, 50, sq(i))", "getSlot(\"sq\")"),
    list(Block, "for(i, 1, 50, twice(i))", "getSlot(\"twice\")"),
    list(Block, "for(i, 1, 50, argc(i))", "getSlot(\"argc\")"),
    list(Block, "for(i, 1, 50, inc call(i))", "getSlot(\"inc\")"),
    list(Block, "for(i, 1, 50, if(true, sq(i)))", "getSlot(\"sq\")"),
    list(Block, "getSlot(\"sq\") performOn(3)", "getSlot(\"sq\")"),
    list(Block, "list(3, 1, 2) sortInPlaceBy(less)", "getSlot(\"less\")"),
    list(Block, "for(i, 1, 50, sq(i))", "Number getSlot(\"*\")"),
    list(CFunction, "for(i, 1, 50, i + 1)", "Number getSlot(\"+\")"),
    list(CFunction, "for(i, 1, 50, if(i < 3, 1))", "Object getSlot(\"if\")"),
    list(CFunction, "for(i, 1, 50, inc call(i))", "Block getSlot(\"call\")"),
    list(CFunction, "k := 0; for(i, 1, 50, k = k + i)", "Object getSlot(\"updateSlot\")"),
    list(CFunction, "j := 0; while(j < 50, j = j + 1)", "Number getSlot(\"<\")"),
    list(CFunction, "for(i, 1, 50, sq(i))", "getSlot(\"sq\")")
) foreach(c, writeln(c at(0) type, " ", c at(1), ": ", c at(2), " => ", timedIn(c at(0), c at(1), c at(2))))

// An activation still running when its kind's profiling is switched off
// adds nothing
h := method(Block setProfilerOn(false); 1)
Block setProfilerOn(true)
h
writeln("h profilerTime => ", getSlot("h") profilerTime)

// profile prints the report, longest first; here from a sandbox, whose
// output comes back as text, with the times masked
printed := list()
box := Sandbox clone
box printCallback := method(text, printed append(text))
box doSandboxString("f := method(n, s := 0; for(i, 1, n, s = s + i); s)\nProfiler profile(f(2000))")
printed join split("\n") foreach(line,
    writeln(if(line containsSeq("s in "), "  <time>s in " .. line afterSeq("s in "), line))
)
