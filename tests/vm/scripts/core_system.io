// System, Collector and WeakLink: each case prints its expression and value.
cases := list(
    "System activeCpus > 0",
    "System getSlot(\"daemon\") type",
    "System installPrefix type",
    "System ioPath endsWithSeq(\"/lib/io\")",
    "System ioPath beginsWithSeq(System installPrefix)",
    "System launchScript",
    "System launchPath endsWithSeq(\"/scripts\")",
    "System maxRecycledObjects",
    "System setMaxRecycledObjects(5) maxRecycledObjects",
    "try(System setMaxRecycledObjects(-1)) error",
    "System platformVersion type",
    "System recycledObjectCount type",
    "System getSlot(\"setLobby\") type",
    "System symbols contains(\"writeln\")",
    "System system(\"exit 3\")",
    "try(System system(5)) error",
    "System thisProcessPid > 1",
    "System getSlot(\"userInterruptHandler\") type",
    "System version size",
    "System version asNumber type",
    "try(System sleep(\"a\")) error",
    "System sleep(0) == System",
    "try(System setEnvironmentVariable(\"A\", 3)) error",
    "System setEnvironmentVariable(\"MY_VAR_1\", \"hello\") getEnvironmentVariable(\"MY_VAR_1\")",
    "System system(\"test \\\"$MY_VAR_1\\\" = hello\")",
    "System runCommand(\"echo out\") stdout",
    "System runCommand(\"sh -c 'echo err >&2'\") stderr",
    "System runCommand(\"exit 2\", 2) succeeded",
    "System runCommand(\"exit 2\") exitStatus",
    "System runCommand(\"exit 2\") failed",
    "System getOptions(list(\"--foo=bar\", \"--flag\", \"plain\", \"x\")) at(\"foo\")",
    "System getOptions(list(\"--foo=bar\", \"--flag\", \"plain\", \"x\")) at(\"flag\") size",
    "System getOptions(list(\"--foo=bar\", \"--flag\", \"plain\", \"x\")) at(\"\")",
    "System getOptions(list(\"--a=1=2\")) at(\"a\")",
    "System getOptions(list(\"--flag\")) at(\"\")",
    "Collector type",
    "Collector allObjects contains(Lobby)",
    "Collector allocatedStep",
    "Collector setAllocatedStep(1.5) allocatedStep",
    "try(Collector setAllocatedStep(\"x\")) error",
    "Collector allocsPerSweep",
    "Collector setAllocsPerSweep(5000) allocsPerSweep",
    "Collector marksPerAlloc",
    "Collector setMarksPerAlloc(3) marksPerAlloc",
    "Collector check == Collector",
    "Collector cleanAllObjects == Collector",
    "Collector collect type",
    "Collector dirtyObjects type",
    "Collector maxAllocatedBytes type",
    "Collector resetMaxAllocatedBytes == Collector",
    "Collector objectWithUniqueId(7)",
    "Collector setDebug(false) == Collector",
    "Collector setSafeModeOn(false) == Collector",
    "Collector timeUsed >= 0",
    "WeakLink clone link",
    "WeakLink clone setLink(3) link",
    "WeakLink type"
)
cases foreach(c, writeln(c, " => ", doString(c)))
Collector showStats

// a weak link lets its target go, and only then
o := Object clone do(tag := 5)
l := WeakLink clone setLink(o)
writeln(l link == o, " ", l setLink(o) == l)
Collector collect
writeln(l link tag)
o = nil
Collector collect
writeln(l link)
l2 := WeakLink clone setLink(Object clone)
l2 setLink(nil)
writeln(l2 link)

// Sandbox: a state of its own per clone; only Numbers and Sequences return
writeln(Sandbox clone doSandboxString("1 + 2"))
s := Sandbox clone
writeln(s doSandboxString("y := 7; y * 2"), " ", hasSlot("y"), " ", s doSandboxString("y"))
writeln(s doSandboxString("list(1,2)"), " ", s doSandboxString("\"text\" .. 1"))
s printCallback := method(str, write("[cb:", str, "]"))
s doSandboxString("write(\"x\")")
writeln
writeln(s doSandboxString("Exception raise(\"inside\")"))
// the limits end runs that would not end, and raise in the caller
writeln(s setMessageCount(100) messageCount)
writeln(try(s doSandboxString("loop(nil)")) error)
writeln(try(s doSandboxString("loop(try(loop(1)))")) error)
writeln(s setMessageCount(0) setTimeLimit(0.1) timeLimit)
writeln(try(s doSandboxString("i := 0; while(true, i = i + 1)")) error)
writeln(s setTimeLimit(0) doSandboxString("i > 0; 5"))
// a printCallback that raises: the caller gets its exception
s printCallback := method(str, Exception raise("from the callback"))
writeln(try(s doSandboxString("write(1); write(2); 3")) error)
// Profiler: times stay with each block and native method, shown longest first
writeln(Profiler start == Profiler, " ", Profiler stop type, " ", Debugger getSlot("start") type)
Profiler profile(nil)
e := try(Profiler profile(Exception raise("in profile")))
writeln(e error, " ", Profiler timedObjects, " ", Profiler reset == Profiler)
block(a, b, a) printProfile
Object getSlot("clone") printProfile
writeln(Object getSlot("clone") profilerTime, " ", getSlot("writeln") setProfilerOn(false) type)
