// An activation's locals: Object's natives answer for the locals themselves
// (proto, type, slotNames); what describes an object describes their self.
A := Object clone do(init = method(proto init; write("A init "))); A clone; writeln("done")
x := Object clone; x t := method(proto); writeln(x t == x, " ", x t == Protos Core Locals)
o := Object clone; o t := method(a, b := 2; slotNames sort); writeln(o t(1))
o t2 := method(isKindOf(o)); writeln(o t2)
o f := method(call sender); o g := method(x := 1; f); s := o g
writeln(s type, " ", s asString == o asString, " ", s hasLocalSlot("x"))
o h := method(x := 1; thisContext slotSummary == self slotSummary); writeln(o h)
// call sender printed from a method called by another method
sb := Sandbox clone
out := Sequence clone
sb printCallback := method(str, out appendSeq(str))
sb doSandboxString("o := Object clone; o v := 1; o f := method(call sender println); o g := method(x := 2; f); o g")
writeln(out == (sb doSandboxString("o slotSummary") .. "\n"))
out empty
sb doSandboxString("o f := method(writeln(call sender)); o g")
writeln(out beginsWithSeq("Object_0x"), " ", out containsSeq(" do(\n  appendProto(Object_0x"), " ", out endsWithSeq(")\n\n"))
