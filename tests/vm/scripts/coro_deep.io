// Deep recursion inside a coroutine raises cleanly, whatever its stack size.
down := method(n, down(n + 1))
list(16384, 65536, 1048576) foreach(size,
    c := coroFor(e := try(down(0)); writeln(size, ": ", e error))
    c setStackSize(size) setParentCoroutine(Coroutine currentCoroutine)
    c run
)
o := Object clone do(dive := method(n, dive(n + 1)))
f := o @dive(0)
e := try(f + 1)
writeln("from an actor: ", e error)
c := coroFor(down(0))
c setStackSize(32768) setParentCoroutine(Coroutine currentCoroutine)
c run
writeln("uncaught in a coroutine: ", c exception error)
// a coroutine of a sandbox prints through the Vm around it
s := Sandbox clone setMessageCount(1000000)
writeln(s doSandboxString("c := coroFor(e := try(down(0)); writeln(\"sandboxed: \", e error)); down := method(n, down(n + 1)); c setParentCoroutine(Coroutine currentCoroutine); c run; 7"))
