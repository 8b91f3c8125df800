// Block, Message and Call.
add := block(a, b, a + b)
writeln(add call(1, 2), " ", add argumentNames, " ", block(a, a) call, " ", block(7) call)
add code println
getSlot("add") println
double := method(x, x * 2)
getSlot("double") code println
getSlot("double") argumentNames println
o := Object clone
o v := 10
getter := method(self v)
inc := method(a, a + v)
writeln(getSlot("getter") performOn(o), " ", getSlot("inc") performOn(o, Lobby, message(call(5))))
// a block keeps its own self
try(block(v) performOn(o)) error println
v := 1
b := block(v)
writeln(b call, " ", b setScope(o) call, " ", b scope == o)
// blocks close over the context where they were made
counter := method(n := 0; block(n = n + 1; n))
c := counter
c call; c call
c call println
// Message
msg := message(foo(1, 2 + 3) bar)
writeln(msg name, " ", msg argCount, " ", msg arguments, " ", msg argAt(1), " ", msg argAt(5), " ", msg next name, " ", msg next next)
msg code println
msg asString println
writeln(msg lineNumber, " ", msg label, " ", message(x) argCount)
writeln(message(1 + 2) doInContext(Lobby), " ", message(v * 3) doInContext(o))
parsed := Message fromString("a b(c, d) e")
parsed code println
m1 := message(first)
m1 setNext(message(second))
m1 code println
m1 setNext(nil) code println
try(m1 setNext(3)) error println
Message fromString("3 * 4") doInContext println
// Call
t := Object clone
t test := method(call)
cl := t test(1 + 1, undefinedName)
writeln(cl argCount, " ", cl argAt(0), " ", cl argAt(1), " ", cl argAt(2), " ", cl evalArgAt(0), " ", cl message name)
writeln(cl target == t, " ", cl sender == Lobby, " ", cl activated == t getSlot("test"), " ", cl slotContext == t)
// the coroutine a call runs in, also when the call is asked in another
cl2 := t @test; cl2 := cl2 coroutine; writeln(cl coroutine == Coroutine currentCoroutine, " ", cl2 type, " ", cl2 == cl coroutine, " ", Call coroutine)
try(cl evalArgs) error println
t lazy := method(call evalArgs)
t lazy(1, 1 + 1, "x") println
t count := method(call argCount)
writeln(t count, " ", t count(a, b, c))
unless := method(cond, if(cond, nil, call evalArgAt(1)))
writeln(unless(false, "ran"), " ", unless(true, Exception raise("never")))
// the bare Call proto has no activation
writeln(Call argCount, " ", Call argAt(0), " ", Call evalArgAt(0), " ", Call evalArgs, " ", Call message, " ", Call sender, " ", Call target)
// a table of cases: the code, then what it answers or raises
show := method(code,
    r := nil
    e := try(r = doString(code))
    writeln(code, " => ", if(e, "raises " .. e error, r)))
list(
    "block() code", "Block code", "method(x) code", "block(a, b, a + b) asSimpleString", "block() asSimpleString",
    "b := block(a, a); b setArgumentNames(list(\"p\", \"q\")); b argumentNames",
    "b := block(a, a); c := b clone; c setArgumentNames(list(\"z\")); c message setName(\"y\"); list(b argumentNames, b code, c code)",
    "b := block(a, a * 3); b setMessage(message(a + 100)); list(b call(1), b code)",
    "block(1) setMessage(3)",
    "block(x, x) profilerTime", "b := block(1); b setProfilerOn(false) == b",
    "m := method(self v + 1); getSlot(\"m\") performOn(Object clone do(v := 3))",
    "m := method(a, a + 1); getSlot(\"m\") performOn(Object clone, nil, message(m(41)))",
    "message(a) appendArg(message(b))", "message(a(1,2)) appendArg(message(3))", "message(a) appendArg(3)",
    "m := message(f) appendCachedArg(42); list(m, m argAt(0) cachedResult)",
    "m := message(f(a, b+1)); list(m argAt(0), m argAt(1), m argAt(2), m argAt(-1))",
    "x := 10; message(f(x + 1, x * 2)) argsEvaluatedIn(thisContext)",
    "x := 3; r := message(foo(x + 1, \"s\")) asMessageWithEvaluatedArgs; list(r, r argAt(0) cachedResult)",
    "message(aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee) asSimpleString", "message(a; b; c) asSimpleString",
    "message(foo bar) asStackEntry", "message(hello world) description",
    "message(a + b * c) asString", "message(a := 1) asString", "message(x foo(1, \"two\", 3.5)) code", "message(a;b) code",
    "m := message(a(b) c); n := m clone; n setName(\"z\"); n argAt(0) setName(\"y\"); list(m, n, m clone == m)",
    "list(message(a b) codeOfLength(3), message(abc) codeOfLength(10))",
    "m := message(a); list(m hasCachedResult, m setCachedResult(nil) hasCachedResult, message(1) hasCachedResult)",
    "message(a) setCachedResult(5) removeCachedResult hasCachedResult",
    "message(a b; c) lastBeforeEndOfLine", "list(message(a; ; b) nextIgnoreEndOfLines, message(a) nextIgnoreEndOfLines)",
    "m := message(a\nb); list(m lineNumber, m next lineNumber, m next next lineNumber)",
    "list(message(a b c) next previous, message(a b c) previous)",
    "m := message(a(b) c); m setLabel(\"lbl\"); list(m label, m argAt(0) label, m next label)",
    "list(message(a) setLineNumber(50) lineNumber, message(a) setCharacterNumber(99) characterNumber)",
    "m := message(f); m setArguments(list(message(a), message(b c)))", "message(a) union(message(b))",
    "list(Message fromString(\"a b(1, 2)\"), Message fromString(\"1 +2\"), Message fromString(\"\"))",
    "Message fromString(\"a(\")", "list(Message clone name, Message clone label)",
    "Message OperatorTable == OperatorTable",
    "list(Object getSlot(\"clone\"), Number getSlot(\"+\") asString, List getSlot(\"append\") name, getSlot(\"CFunction\") name)",
    "list(Object getSlot(\"clone\") type, getSlot(\"writeln\") type, List getSlot(\"append\") typeName, Object getSlot(\"clone\") typeName)",
    "list(Object getSlot(\"clone\") uniqueName, getSlot(\"CFunction\") uniqueName)",
    "list(Object getSlot(\"clone\") == Lobby getSlot(\"clone\"), Object getSlot(\"clone\") == List getSlot(\"append\"), Object getSlot(\"clone\") == 3)",
    "list(getSlot(\"writeln\") id == getSlot(\"writeln\") id, getSlot(\"writeln\") id type, Object getSlot(\"clone\") clone == Object getSlot(\"clone\"))",
    "list(List getSlot(\"size\") performOn(list(1, 2, 3)), Number getSlot(\"+\") performOn(2, thisContext, message(+(3))), Number getSlot(\"+\") performOn(2))",
    "l := list(); List getSlot(\"append\") performOn(l, thisContext, message(append(7))); l",
    "List getSlot(\"size\") performOn(\"abc\")",
    "list(Object getSlot(\"clone\") profilerTime, Object getSlot(\"clone\") setProfilerOn(false) type)",
    "Number getSlot(\"+\") code",
    "m := Compiler messageForString(\"a b(1) + 2\"); list(m, m label)",
    "list(Compiler messageForString(\"x\", \"myLabel\") label, Compiler messageForString(\"\"), Compiler type)",
    "Compiler messageForString(\"(\")",
    "m := Compiler messageForString2(\"a + b * c\"); list(m code, m label, m opShuffle code, m code)",
    "Compiler messageForString2(\"x := 1 + 2\") opShuffleC",
    "t := Compiler tokensForString(\"foo(x) ; bar\"); list(t map(name), t map(type))",
    "Compiler tokensForString(\"a := b(1, \\\"s\\\") + 2.5 0x1F \\\"\\\"\\\"t\\\"\\\"\\\"\") map(t, list(t name, t type, t character, t line))",
    "list(Compiler tokensForString(\"\"), Compiler tokensForString(\"(a\"))"
) foreach(c, show(c))
// Call: passing a call on, describing it
T := Object clone do(hi := method(a, "T hi " .. a); who := method(call sender); other := method(a, "T other " .. a))
P := Object clone do(hi := method(call delegateTo(T)); who := method(call delegateTo(T, 42)); hey := method(call delegateToMethod(T, "other")))
list(P hi(5), P who, P hey(7)) println
// a return or break in the arguments passes through the delegating method
T pass := method(call relayStopStatus(call evalArgAt(0))); P pass := method(call delegateTo(T)); P passTo := method(call delegateToMethod(T, "pass"))
g := method(P pass(return "r"); "after"); h := method(P passTo(return "s"); "after"); for(i, 1, 5, P pass(if(i == 3, break)); write(i, " ")); writeln(g, " ", h)
Dog := Object clone do(speak := method(call description))
Dog speak println
hasArgs := method(call hasArgs)
list(hasArgs, hasArgs(nil)) println
// serialization writes a block's code
s := SerializationStream clone; block(a, a + 1) justSerialized(s); s output print
Block justSerialized
// Source rebuilt by the formatter: statements where they were written,
// operators infix, assignments as `:=`, argument lists spread as written.
pick := method(a, b,
    if(a > b,
        a,
        b
    )
)
writeln(getSlot("pick") asString)
step := method(x, x := x + 1; x)
getSlot("step") print
bare := block(x, x); bare message setLabel("Command Line"); writeln(bare asString)
shapes := method(
    o := Object clone
    o y ::= 2; o y = (3 - 4) - 5
    list(1, "a\"b") foreach(i, v,
        v println) size
)
writeln(getSlot("shapes") asString)
again := doString(getSlot("shapes") asString) call
writeln(Block Formatter hasSlot("formatBlock"), " ", again, " ", doString(getSlot("pick") asString) call(2, 5))
// a chain looped back on itself is written once; an argument holding its own
// message raises instead of recursing without end
loopy := message(a b c); loopy next next setNext(loopy)
writeln(block(1) setMessage(loopy) asString)
inner := message(f(y)); inner arguments first setNext(inner)
writeln(try(block(1) setMessage(inner) asString) error)
// a string literal's message is named by its text as written; its value is cached
lit := list(message("a\nb"), message("\x"), message("q\"\t"), message("""t"\n"""), message("plain"))
lit foreach(m, writeln(m name, " ", m name size, " ", m cachedResult size, " ", m code))
writeln(message("a\nb" size) code, " | ", message(x := "q\n") code, " | ", block("a\nb") code, " | ", doMessage(message("a\nb" size)))
// printed code parses back to the same code, empty groups included
list("()", "f(())", "(()) x", "(1)") foreach(src, c := Message fromString(src) code; writeln(c, " ", Message fromString(c) code == c))
