// Activations whose body only reads names and computes: what they read and
// answer, and what happens when a check fails.
show := method(label, value, writeln(label, ": ", value))
// each case runs twice: a body is compiled when it first runs
twice := method(call evalArgAt(0); call evalArgAt(0))

k := 10
add := block(x, x + k)
show("block reads arg and scope", twice(add call(5)))
makeAdder := method(k, block(x, x + k))
show("closure", twice(makeAdder(3) call(4)))
show("closure shadows", twice(block(k, k * 2) call(7)))
P := Object clone do(w := 2; scaled := method(x, x * w); me := method(self); pw := method(p, p w + w))
show("method reads self's slot", twice(P scaled(21)))
show("self", twice(P me == P))
show("get on arg", twice(P pw(P)))
show("parens", twice(method(a, b, (a + b) * (a - b)) call(5, 3)))
show("compare", twice(method(a, b, a < b) call(1, 2)))
show("missing arg", twice(block(a, b, b) call(1)))
show("literal only", twice(method(42) call))
show("text arg", twice(block(s, s) call("hi")))
show("nil arg", twice(block(a, a) call(nil)))

// checks that fail: the locals are made and the body sent
show("text operand", twice(e := try(block(a, a + 1) call("x")); e error))
m := method(a, a + 1)
show("method as arg", twice(getSlot("m") call(method(5))))
N := 7 clone
N double := method(self * 2)
show("number with slots", twice(block(a, a + 1) call(N)))
show("operator replaced", twice(Number setSlot("%", method(x, "mod")); r := block(a, a % 3) call(10); Number removeSlot("%"); r))
show("scope slot is a method", twice(o := Object clone do(v := method(3); f := method(x, x + v)); o f(1)))
f := method(a, a + q)
q := 1
show("name found later", twice(f(1)))
q := method(100)
show("name turned method", twice(f(1)))

// arguments that stop or raise
g := method(block(a, a + 1) call(return 9); 0)
show("return in an argument", twice(g))
show("break in an argument", twice(r := 0; for(i, 1, 5, r = i; block(a, a) call(if(i == 3, break, i))); r))
show("raise in an argument", twice(e := try(block(a, a) call(Exception raise("boom"))); e error))

// an argument that renames the block, whose old names nothing else holds
r := block(7)
r setArgumentNames(list("o" .. "ld1", "o" .. "ld2"))
show("renamed while running", list(r call(1, 2), r call(3, 4), r call(5, r setArgumentNames(list("n" .. "ew1", "n" .. "ew2")); Collector collect; 6), r argumentNames))

// many calls under collection
s := 0
for(i, 1, 3000, s = s + add call(i))
show("sum", s)
h := block(a, b, c, d, a + b + c + d)
show("four args", twice(h call(1, 2, 3, 4)))
h5 := block(a, b, c, d, e, a + b + c + d + e)
show("five args", twice(h5 call(1, 2, 3, 4, 5)))
show("coroutine", twice(x := @(add call(1)); x + 0))

// an uncaught error from such a body: the report names its frame
bad := method(a, a + t)
t := "text"
try(bad(2))
bad(1)
