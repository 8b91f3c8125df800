// A Sandbox run from inside its own printCallback nests; one from another
// coroutine while a run is under way raises instead of interleaving.
s := Sandbox clone
s printCallback := method(t, if(t == "a", s doSandboxString("1")); write(t))
s doSandboxString("write(\"a\"); write(\"b\")")
writeln(" done")

y := Sandbox clone
y printCallback := method(t, yield; write(t))
runner := Object clone do(go := method(code,
    e := try(r := y doSandboxString(code))
    writeln(if(e, "raised: " .. e error, " got " .. r))))
runner clone @go("write(\"a1\"); write(\"a2\"); 1")
runner clone @go("write(\"b1\"); 2")
10 repeat(yield)

// The inner state's exit and deadlock end the run only; the next run has a
// fresh state.
e := Sandbox clone
list("System exit(3); 5", "Coroutine currentCoroutine pause; 5", "@(System exit(4)); yield; 5", "x := 7") foreach(code,
    v := e doSandboxString(code)
    writeln("host continues, v=", v))
writeln("x after an exit: ", e doSandboxString("x := 6; x * 7"))
