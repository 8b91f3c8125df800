// Object: loops, slots and protos.
// a step too small to change the counter ends the loop
list(list(2 ** 53, 2 ** 53 + 4, 1), list(1e16, 1e16 + 4, 1), list(1, 2, 0.5)) foreach(r,
    c := 0; for(i, r at(0), r at(1), r at(2), c = c + 1); c println)
// the body replacing the loop's own message keeps the names alive
o := Object clone do(a := 1; b := 2)
f := method(o foreachSlot(k, v, getSlot("f") setMessage(message(nil)); System collectGarbage; write(k, v, " ")); writeln)
f
g := method(for(j, 1, 3, getSlot("g") setMessage(message(nil)); System collectGarbage; write(j)); writeln)
g
// cases from Io's behaviour, one per line: the code, then what it answers
// or the error it raises
check := method(code,
    e := try(v := doString(code))
    writeln(code, " ==> ", if(e, "raises " .. e error, v)))
list(
    "o := Object clone do(asString := \"O\"); list(o .. \"k\", nil .. 1, true .. list(1))",
    "A := Object clone; B := A clone; B ancestors map(type)",
    "A := Object clone do(x := 1); B := A clone; list(B ancestorWithSlot(\"x\") == A, A ancestorWithSlot(\"x\"), B ancestorWithSlot(\"nope\"))",
    "A := Object clone do(x := 1); B := A clone do(y := 2); list(B contextWithSlot(\"x\") == A, B contextWithSlot(\"y\") == B, B contextWithSlot(\"zz\"))",
    "A := Object clone; B := A clone; list(B hasProto(A), A hasProto(B), B hasProto(B))",
    "f := method(Object argIsCall(call)); list(Object argIsActivationRecord, f, Object argIsCall(3))",
    "o := Object clone; o asSimpleString == (\"Object_\" .. o uniqueHexId)",
    "o := Object clone; list(o uniqueId type, o uniqueHexId == o uniqueId, o uniqueId beginsWithSeq(\"0x\"))",
    "o := Object clone do(b := \"s\"; a := 1; m := method(x, x); n := block(1)); o asString replaceSeq(o uniqueHexId, \"0xADDR\")",
    "o := Object clone do(ab := 1; b := 2; cab := 3); o slotSummary(\"ab\") replaceSeq(o uniqueHexId, \"0xADDR\")",
    "o := Object clone do(a := 1; b := \"s\"); o slotDescriptionMap at(\"b\")",
    "block(x, x) slotSummary",
    "a := Object clone do(x := 1); b := Object clone do(y := 2); a become(b); list(a hasLocalSlot(\"y\"), a hasLocalSlot(\"x\"), a == b)",
    "n := Object clone; n become(3); list(n, n + 1, n type)",
    "n := Object clone; n become(list(1))",
    "3 become(Object clone)",
    "list(Object init == Object, Object clone hasLocalSlot(\"n\"))",
    "P := Object clone do(init := method(self n := 0)); list(P clone n, P cloneWithoutInit hasLocalSlot(\"n\"))",
    "Q := Object clone; a := Q clone; Q init := method(self n := 1); b := Q clone; Q init := method(self n := 2); c := Q clone; Q removeSlot(\"init\"); list(a hasLocalSlot(\"n\"), b n, c n, Q clone hasLocalSlot(\"n\"))",
    "list(evalArg(1 + 1), Object evalArgAndReturnSelf(2) == Object, evalArgAndReturnNil(3))",
    "evalArg",
    "o := Object clone; o x := 1; list(o hasDirtySlot, o markClean == o)",
    "list(if(nil, \"a\", \"b\"), if(false, \"a\"), if(0, \"zero\"), if(1), if(true) then(\"x\"))",
    "list(Object ifError(writeln(\"no\")) == Object, Object isError, 3 returnIfError, 3 raiseIfError)",
    "list(3 ifNilEval(4), 3 ifNonNilEval(4), 3 ifNil(5), 2 in(list(1, 2)), 3 in(list(1, 2)))",
    "o := Object clone; z := 9; o lexicalDo(w := z + 1); list(o w, o protos size)",
    "o := Object clone; e := try(o lexicalDo(Exception raise(\"x\"))); list(e error, o protos size)",
    "n := 0; x := lazySlot(n = n + 1; 17); list(x, x, n, getSlot(\"x\") type)",
    "o := Object clone; o k := 5; list(o lazySlot(\"y\", k * 2), o y, o getSlot(\"y\"))",
    "x := lazySlot(Exception raise(\"late\")); list(try(x) error, getSlot(\"x\") type)",
    "list(Object memorySize type, Object ownsSlots, Object clone ownsSlots, Object not, true not)",
    "f := method(x, x returnIfNonNil; \"fallback\"); list(f(3), f(nil))",
    "o := Object clone do(a := list(1)); c := o shallowCopy; list(c a isIdenticalTo(o a), c == o, c proto == Object)",
    "3 shallowCopy",
    "f := method(x, thisLocalContext); l := f(3); l x",
    "thisMessage name",
    "A := Object clone do(greet := method(x, \"A:\" .. x .. \":\" .. self name); name := \"a\"); B := A clone do(greet := method(x, \"B+\" .. resend); name := \"b\"); B greet(1)",
    "A := Object clone do(greet := method(x, \"A\" .. x .. self name); name := \"a\"); B := A clone do(greet := method(x, \"B\" .. super(greet(x + 1))); name := \"b\"); C := B clone do(name := \"c\"); C greet(1)",
    "A := Object clone do(sf := method(list(1) map(v, super(sf)))); A sf",
    "A := Object clone do(rf := method(resend)); A rf",
    "super",
    "super(foo)",
    "A := Object clone do(k := method(\"A\")); B := A clone do(k := method(list(1) map(v, super(k)))); B k",
    "o := Object clone do(activate := method(77)); o setIsActivatable(true); p := Object clone; p s := o; p s",
    "a := Object clone; list(a == a, a == Object clone, a != a, a != Object clone)",
    "P := Object clone do(v := 1; setSlot(\"==\", method(o, v == o v))); a := P clone; b := P clone; list(a == b, a != b)",
    "a := Object clone; list(a < a, a <= a, a > a, a >= a, Object clone < 3, 3 < Object clone)",
    "a := Object clone; list(a compare(a), a compare(Object clone) abs, nil compare(nil))",
    "x := 5; - x",
    "Object - \"a\"",
    "o := Object clone do(b := 2; a := 1); o foreachSlot(k, v, write(k, \"=\", v, \" \")); writeln",
    "f := method(try(return 5); 6); f",
    "r := Object clone setSlotWithType(\"Foo\", Object clone); o := Object clone; o setSlotWithType(\"Num\", 3); list(r type, 3 type)",
    "list(3 isIdenticalTo(3), 256 isIdenticalTo(256), 257 isIdenticalTo(257), \"ab\" isIdenticalTo(\"ab\"))",
    "Point := Object clone do(x := 1); p := Point clone do(y := 2; z := nil); p serialized",
    "list(3 serialized, 3.5 serialized, (-2) serialized, 2147483648 serialized, 0.1 serialized, (1/3) serialized, (2 ** 70) serialized, (1/0) serialized)",
    "list(0.1, 1/3, 2 ** 70, 1e-300, 123456789.123) map(v, doString(v serialized) == v)",
    "s := SerializationStream clone; 3.5 justSerialized(s); s output",
    "3 justSerialized(nil); writeln",
    "list(nil serialized, true serialized, false serialized)",
    "list(Lobby getSlot(\"_\"), set_(5), _)",
    "list(Lobby proto == Protos, Protos slotNames sort, Protos type, Protos protos size)",
    "list(nil asSimpleString, true asSimpleString, false asSimpleString)",
    "list(nil else(writeln(\"no\")), nil elseif(true, 1), nil ifNil(\"x\"), nil ifNonNilEval(writeln(\"no\")), nil ifNilEval(\"y\"))",
    "nil ifNil(writeln(\"ran\"))",
    "list(true then(writeln(\"yes\")), if(true) then(\"a\") else(\"b\"), true else(writeln(\"no\")), true elseif(writeln(\"no\")))",
    "list(false else(writeln(\"E\")), false elseif(true, \"x\"), false elseif(false, \"x\", \"y\"), false elseif(1), false then(writeln(\"no\")))",
    "if(false) then(\"a\") elseif(true) then(\"c\") else(\"b\")",
    "list((1 == 1) isIdenticalTo(true), true == 1, false == nil, 0 isTrue)",
    "list(try(Object ==) error, try(Object compare) error, try(nil ==) error)",
    "list(Object !=, nil !=, Object != nil)"
) foreach(c, check(c))
more := list(
    "m := inlineMethod(x := x * 2); x := 1; m; m; list(x, getSlot(\"m\") type)",
    "Object perform(3)",
    "Number zorkSlot := 3; apropos(\"zorkSlot\")",
    "list(Number hasLocalSlot(\"type\"), List hasLocalSlot(\"type\"), Object hasLocalSlot(\"type\"), Object getSlot(\"type\") performOn(3), Object getSlot(\"type\") performOn(list))",
    "f := method(x, thisLocalContext); l := f(3); list(l x, l call type, l call message name)",
    "L := Protos Core Locals; list(L protos, L hasLocalSlot(\"asString\"), L hasLocalSlot(\"doFile\"), L getSlot(\"if\") == Object getSlot(\"if\"))",
    "L := List clone; list(L type, L clone type, L hasLocalSlot(\"type\"), getSlot(\"writeln\") type, message(a) type, Lobby type)"
)
more foreach(c, check(c))
oldName := method(deprecatedWarning("newName")); oldName
gone := method(deprecatedWarning); (gone == Lobby) println
// doRelativeFile reads from the folder of the calling file
stamp := (Date now asNumber * 1000000) asString(0, 0) .. if(System getEnvironmentVariable("IO_GC_STRESS"), "s", "")
a := "/tmp/core_object_" .. stamp .. "_a.io"; b := "core_object_" .. stamp .. "_b.io"
File with(a) openForWriting write("doRelativeFile(\"" .. b .. "\")") close
File with("/tmp/" .. b) openForWriting write("\"from b\"") close
doFile(a) println
File with(a) remove; File with("/tmp/" .. b) remove
// descriptions and inline methods whose code replaces what they work on
Victim := Object clone do(a := 1; b := 2; c := 3)
Victim asSimpleString := method(Victim removeAllSlots; System collectGarbage; "V")
Holder := Object clone do(x := Victim; y := list(7); z := "text")
Holder slotDescriptionMap values sort println
Holder slotSummary("y") replaceSeq(Holder uniqueHexId, "") println
im := inlineMethod(Lobby removeSlot("im"); System collectGarbage; 1 + 2 + 3)
im println
// slots list in the order they were added, through removals and growth
o := Object clone do(b := 1; a := 2; z := 3; c := 4; e := 5; f := 6; g := 7)
o removeSlot("a"); o a := 9; o b := 0
list(o slotNames, o slotValues) println
c := Object clone; c setSlotsFrom(o); (c slotNames == o slotNames) println
// each argument is printed before the next one is evaluated
writeln("x", write("a"), "y")
