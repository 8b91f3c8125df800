// write and writeln send print to each argument as soon as it is evaluated;
// print and println are methods that an overridden print changes.
writeln("x", write("a"), "y")
write("a", write("b"), "c", "\n")
l := list(0, 1, 2, 3); writeln(l, " ", l pop, " ", l)
e := try(writeln("a", Exception raise("boom"))); writeln(" ", e error)
list(Object getSlot("print") type, Object getSlot("println") type, Object getSlot("write") type) println
o := Object clone; o print := method(write("P")); writeln("<", o, ">")
c := 0; o := Object clone; o print := method(Lobby c = c + 1; write("P")); write(o, o); writeln(" ", c)
o := Object clone do(asString := "A"; print := method(write("P"))); writeln(o, " ", o asString)
o := Object clone; o print := method(write("custom")); o println
(o println == o) println
p := Object clone do(asString := "as-string"); (p print == p) println
Number print := method(write("N")); writeln(5, 6); 5 println
Number removeSlot("print")
nil print := method(write("NIL")); writeln(nil)
nil removeSlot("print")
List print := method(write("L")); writeln(list(1))
List removeSlot("print")
seqPrint := Sequence getSlot("print")
Sequence print := method(File standardOutput write("S")); writeln("x", 1)
Sequence print := getSlot("seqPrint")
writeln("back: ", 7)
// a print that writes a Sequence that prints itself recurses until the stack ends
Sequence print := method(write("S"))
r := try(writeln("x"))
Sequence print := getSlot("seqPrint")
writeln(r error beginsWithSeq("Stack overflow"))
