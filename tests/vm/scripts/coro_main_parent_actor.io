// The parent coroutine of the main one may be an actor's: the script's end
// runs the actor, which yields (nothing else to run) and ends the program.
write("main ")
O := Object clone
O f := method(yield; writeln("after main"); System exit)
O @f
currentCoro setParentCoroutine(Scheduler yieldingCoros last)
