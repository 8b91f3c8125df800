// Scheduling order: new coroutines and actors go to the front of the queue,
// yield is round-robin, the running coroutine is never left in the queue.
writeln("-- coroDo")
coroDo(3 repeat(i, writeln("A", i); yield))
writeln("main 1")
coroDo(3 repeat(i, writeln("B", i); yield))
writeln("main 2")
yield
writeln("main 3")
Scheduler waitForCorosToComplete
writeln("done ", Scheduler yieldingCoros size)

writeln("-- coroDoLater")
coroDoLater(for(i, 1, 2, writeln("A", i); yield))
coroDoLater(for(i, 1, 2, writeln("B", i); yield))
Scheduler waitForCorosToComplete

writeln("-- actors")
A := Object clone do(go := method(2 repeat(i, writeln("A", i); yield)))
B := Object clone do(go := method(2 repeat(i, writeln("B", i); yield)))
A @@go
B @@go
yield
writeln("main after 1st yield")
Scheduler waitForCorosToComplete

writeln("-- appended by hand")
a := coroFor(for(i, 1, 2, writeln("A", i); yield))
b := coroFor(for(i, 1, 2, writeln("B", i); yield))
Scheduler yieldingCoros append(a) append(b)
while(Scheduler yieldingCoros size > 0, writeln("main tick"); yield)

writeln("-- pause, resumeLater, resume, run")
writeln("yield with empty queue -> ", yield)
w := coroDoLater(writeln("w step 1"); pause; writeln("w step 2"))
yield
writeln("w paused: ", w isYielding, " ", Scheduler yieldingCoros size)
w resumeLater
writeln("after resumeLater: ", w isYielding)
yield
Coroutine currentCoroutine resumeLater
writeln("running one queued: ", Scheduler yieldingCoros size)
main := Coroutine currentCoroutine
c := coroFor(writeln("c first"); main resume; writeln("c second"); "done")
c setParentCoroutine(main)
writeln(c resume == c)
c resume
writeln("result ", c result)
c resume
writeln("finished one resumed: nothing happens")
c := coroFor(writeln("in coro"); 40 + 2)
c setParentCoroutine(main)
r1 := c run
r2 := c run
writeln("run gave ", r1, ", again ", r2)
w := coroDoLater(writeln("w hands over"); main pauseCurrentAndResumeSelf; writeln("never"))
yield
writeln("queue ", Scheduler yieldingCoros size, ", w yielding ", w isYielding)

writeln("-- try runs in a coroutine of its own")
c := Coroutine currentCoroutine
writeln(c == Coroutine, " ", c parentCoroutine == Coroutine)
try(writeln(Coroutine currentCoroutine == c, " ", Coroutine currentCoroutine parentCoroutine == c))
e := try(Exception raise("caught"))
writeln(e error, " ", e coroutine exception == e, " ", e coroutine parentCoroutine == c)
r := try(writeln("a"); Coroutine currentCoroutine resumeParentCoroutine; writeln("b"))
writeln("try gave ", r)
e := try(Coroutine currentCoroutine raiseException(Exception clone setError("manual")); writeln("not reached"))
writeln(e error)

writeln("-- uncaught in a coroutine without parent: reported, the rest goes on")
d := coroDo(writeln("d start"); 1 nosuch; writeln("d after error"))
writeln("main: ", d exception error)
