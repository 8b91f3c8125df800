// At the script's end control goes to the parent coroutine set on the main
// one; that one runs, and here hands control back, so the program ends.
writeln("script")
mainCo := currentCoro
c := Coroutine clone setRunTarget(Lobby) setRunLocals(Lobby)
c setRunMessage(message(writeln("parent ran after the script"); mainCo resume; writeln("not reached")))
currentCoro setParentCoroutine(c)
writeln("script ends")
