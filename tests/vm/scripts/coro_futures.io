// Futures and actors: results, waiters' order, exceptions reaching every
// waiter, nil and false results, each actor's queue.
o := Object clone do(
    calc := method(x, writeln("calc ", x); x * 2)
    slow := method(writeln("actor computes"); 10)
    get := method(list(1, 2, 3))
    getn := method(n, list(n, n))
    no := method(false)
    none := method(nil)
    bad := method(Exception raise("actor boom"))
)
x := 1
f := o @calc(x)
x = 50
writeln("sent, type ", f type)
writeln(f, " ", f type)
writeln(o @@calc(3))
yield
writeln(o @get size, " ", o @getn(7) size)

writeln("-- several waiters resume last first")
f := o @slow
coroDoLater(r := f + 1; writeln("w1 got ", r))
coroDoLater(r := f + 2; writeln("w2 got ", r))
Scheduler waitForCorosToComplete

writeln("-- an exception reaches every waiter")
f := o @bad
coroDoLater(e := try(f + 1); writeln("w1: ", e error))
coroDoLater(e := try(f + 2); writeln("w2: ", e error))
Scheduler waitForCorosToComplete
e := try(f println)
writeln("main: ", e error)

writeln("-- nil and false")
f := o @no
g := o @none
writeln(f not, " ", f == false, " ", g isNil, " ", g == nil, " ", g isIdenticalTo(nil))

writeln("-- one message forwarded, not its successors")
f := o @calc(5)
f println
writeln("next line")

writeln("-- Future by hand")
fu := Future clone
writeln(fu waitingCoros, " ", fu setResult(5))
p := fu futureProxy
coroDoLater(writeln("producer runs"); fu setResult(99))
writeln(p + 1)

writeln("-- actor queues")
a := Object clone do(say := method(s, writeln("a says ", s); s))
b := Object clone do(say := method(s, writeln("b says ", s); s))
a @@say("a1")
writeln("after first send: ", a actorQueue size, " ", a actorCoroutine isYielding)
a @@say("a2")
b @@say("b1")
writeln("a queue ", a actorQueue size, ", b queue ", b actorQueue size, ", yielding ", Scheduler yieldingCoros size)
yield
writeln("main back")
yield
writeln("main back 2, a queue ", a actorQueue size, ", yielding ", Scheduler yieldingCoros size)
h := Object clone do(
    bad := method(Exception raise("oops"))
    good := method(writeln("good ran"))
    handleActorException := method(e, writeln("handled: ", e error))
)
h @@bad
h @@good
yield
yield
// a truth test on a proxy waits for the value and tests it
t := Object clone do(no := method(writeln("t computes"); false); none := method(nil); three := method(3))
f := t @no; writeln(if(f, "truthy", "falsy")); writeln(if(f, "truthy", "falsy"))
writeln(list(if(t @none, 1, 2), true and t @no, t @three or false, list(1, 2) select(x, t @no) size))
n := 0; w := t @no; while(w, n = n + 1; break); writeln(n)
b := Object clone setProtos(list()); writeln(if(b, "bare object truthy", "bare object falsy"))
writeln("main end")
