// Messages and blocks print their source: a chain starting at ;, and a
// block's setSlotWithType as an assignment.
writeln("a\nb" size, " ", doString("\"x\\ty\"") size)
OperatorTable addAssignOperator(":", "atPutNumber"); writeln(doString("message(\"a\" : 1)") code)
writeln(message("é") code)
writeln(message(a; b) next asSimpleString split("\n")); writeln(message(a; b) next code split("\n")); writeln(message(a; b) code split("\n"), message(a; b) asSimpleString)
writeln(method(Dog := Object clone; Dog x := 1) asString); writeln(method(Dog := Object clone; Dog x := 1) asString containsSeq("Dog := Object clone; Dog x := 1"))
