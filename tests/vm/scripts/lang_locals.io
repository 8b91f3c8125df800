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
// A value the receiver holds under a native's name does not hide the
// Locals' native, run compiled or sent, in a method or in a block; a method
// of the receiver does (our choice). One message sent to locals and to a
// plain object finds each its own.
T := Object clone do(type := "T"; m := method(list(type, self type)); b := method(block(type) call); one := method(type))
msg := T getSlot("one") message
writeln(T m, " ", T b, " ", T one, " ", T clone doMessage(msg), " ", T one, " ", T clone doMessage(msg))
S := Object clone do(proto := method("own"); m := method(proto); n := method(k, if(k, proto, type)))
writeln(S m, " ", S n(true), " ", S n(false))
