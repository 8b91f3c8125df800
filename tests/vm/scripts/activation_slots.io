// Locals of methods and blocks: their slots, in order, for argument lists of
// every shape.
show := method(label, value, writeln(label, ": ", value))

show("one arg", method(a, thisContext slotNames) call(1))
show("five args", method(a, b, c, d, e, list(thisContext slotNames, list(a, b, c, d, e))) call(1, 2, 3, 4, 5))
show("more after", method(a, b, c := a + b; d := c * 2; thisContext slotNames join(",") .. " " .. d) call(1, 2))
show("missing", block(a, b, c, list(a, b, c)) call(1))
show("extra", block(a, list(a)) call(1, 2, 3))
show("repeated", method(a, a, a, a) call(1, 2, 3))
show("repeated names", method(a, b, a, thisContext slotNames) call(1, 2, 3))
show("arg self", block(self, self + 1) call(5))
show("arg self in method", Object clone do(v := 1; m := method(self, self)) m(9))
show("arg call", method(call, call) call(7))
show("arg call late", block(call, call) call(8))

b := block(x, y, x + y)
b setArgumentNames(list("x", "x"))
show("renamed repeated", e := try(b call(1, 2)); e error)
b setArgumentNames(list("self", "y"))
show("renamed self", b message setName("y"); b call(3, 4))
b setArgumentNames(list("p", "q", "r", "s"))
b setMessage(message(list(p, q, r, s)))
show("renamed more", b call(1, 2, 3, 4))

// an argument that renames the running block's arguments
c := block(p, q, list(p, q))
show("renamed while running", c call(c setArgumentNames(list("q", "p", "r", "s", "t")); 1, 2) type)
show("after renaming", c argumentNames)
d := block(a, b, c, thisContext slotNames sort)
show("renamed to fewer while running", d call(1, d setArgumentNames(list("z")); 2, 3))
e := block(a, b, thisContext slotNames sort join(","))
show("renamed to repeats while running", e call(1, e setArgumentNames(list("q", "q")); 2))

// many activations, each with its own locals, under collection
sum := 0
f := method(a, b, c, d, blk, blk call(a + b + c + d))
for(i, 1, 2000, sum = sum + f(i, 1, 2, 3, block(v, w, v)))
show("sum", sum)
