// Two actors, each sent one message that counts n times and yields after
// each count: they take turns through the scheduler's queue.
n := System args at(1) asNumber
Lobby count := 0
Actor := Object clone do(
    run := method(k, k repeat(Lobby count = Lobby count + 1; yield))
)
Actor clone @@run(n)
Actor clone @@run(n)
Scheduler waitForCorosToComplete
writeln(count)
