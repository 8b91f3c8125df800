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
try(cl evalArgs) error println
t lazy := method(call evalArgs)
t lazy(1, 1 + 1, "x") println
t count := method(call argCount)
writeln(t count, " ", t count(a, b, c))
unless := method(cond, if(cond, nil, call evalArgAt(1)))
writeln(unless(false, "ran"), " ", unless(true, Exception raise("never")))
// the bare Call proto has no activation
writeln(Call argCount, " ", Call argAt(0), " ", Call evalArgAt(0), " ", Call evalArgs, " ", Call message, " ", Call sender, " ", Call target)
