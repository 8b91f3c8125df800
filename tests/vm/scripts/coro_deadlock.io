// Pausing with nothing left to resume: the deadlock report, status 1.
w := coroDoLater(writeln("w runs"); pause; writeln("never printed"))
wait := method(writeln("main waits"); pause)
wait
writeln("never printed")
