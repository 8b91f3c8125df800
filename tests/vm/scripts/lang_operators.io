// Operator precedence, associativity, unary minus and the assignment forms.
(1 + 2 * 3) println
(2 * 3 ** 2) println
(10 - 3 - 2) println
(100 / 10 / 5) println
(7 % 3 * 2) println
(1 + 2 << 1) println
(1 << 2 < 5) println
(1 < 2 == true) println
(2 | 4 ^ 6 & 3) println
(true or false and false) println
("a" .. 1 + 2) println
message(1 + 2 * 3 - 4) println
message(a := b + 1) println
message(a = 1) println
message(a ::= 1) println
message(Foo := 1) println
message(x := y := 2) println
f := method(return 1 + 2; 99)
f println
// a leading minus is an operator: it takes the operand after it
a := 4
list(-5 abs, a - 1, a -1, 3-1, -a, - a + 1, 2 * -a, 3 - -2, - 1, -2 ** 2, (-2) ** 2) println
list(message(1 - -2), message(- 1 + 2), message(-4 abs), message(a +(b) * c), message(!a), message(return a + b)) println
// operators of one level group to the left, ** too
list(2 ** 3 ** 2, message(2 ** 3 ** 2), 100 / 10 / 5) println
// an operator at a line end continues the expression
x := 1 +
  2 *
  3
x println
doString("1 +\n 2") println
list(message(a b := c), message(x ::= 1), message(a := b = c), message(a += 1)) println
message(a := 1; b) println
// := sets, = updates, ::= also makes a setter
x := y := 4
(x + y) println
x = 5
x println
e := try(undefinedSlot = 1)
e error println
P := Object clone
P size ::= 10
p := P clone
(p setSize(20) == p) println
list(p size, P size, P hasLocalSlot("setSize")) println
// an upper-case name names the type of an object that has none of its own
Foo := Object clone
Foo type println
Foo clone type println
Bar := Foo
Bar type println
plain := Object clone
plain type println
Foo Inner := Object clone
Foo Inner type println
Things := list(1)
Things type println
// assignment to a message with arguments is a parse error
e := try(doString("a(x) := 5"))
e error println
// level-13 operators are ordinary messages
n := 1
e := try(n += 1)
e error println
n println
Acc := Object clone do(total := 0)
Acc setSlot("+=", method(v, total = total + v; self))
acc := Acc clone
acc += 5
acc += 2 * 3
acc total println
// the operator table can be read
OperatorTable type println
list(OperatorTable operators at("**"), OperatorTable operators at("+"), OperatorTable operators at("||")) println
// the operator table changes how code parsed later reads
OperatorTable addOperator("~~", 2)
Number ~~ := method(x, self - x)
list(Message fromString("1 + 2 ~~ 3"), doString("10 ~~ 3 + 1"), message(a ~~ b)) println
OperatorTable addOperator("+++", 3)
Number +++ := method(x, self * 100 + x)
e := try(1 +++ 2)
list(e error, doString("1 +++ 2 * 3")) println
OperatorTable addAssignOperator("<-", "setSlot")
Message fromString("x <- 5") println
OperatorTable addAssignOperator("=>", "atPutNumber")
Map atPutNumber := method(k, v, self atPut(k, v asNumber))
mp := Map clone; mp doString("x => \"42\""); (mp at("x") + 1) println
list(OperatorTable reverseAssignOperators at("updateSlot"), OperatorTable precedenceLevelCount, OperatorTable assignOperators keys sort) println
OperatorTable operators atPut("~~", 40)
try(Message fromString("1 ~~ 2")) error println
OperatorTable operators removeAt("~~")
OperatorTable asString split("\n") slice(1, 5) join("\n") println
// `=` and `:=` send updateSlot and setSlot: an object's own ones answer them
Logged := Object clone do(
    log := list
    run := method(self a := 1; a = a + 1; list(a, b := 5))
    updateSlot := method(n, v, log append("update " .. n .. " " .. v); resend)
    setSlot := method(n, v, log append("set " .. n .. " " .. getSlot("v") type); resend)
)
list(Logged run, Logged log) println
Plain := Object clone do(put := Object getSlot("setSlot"); update := Object getSlot("updateSlot"))
Plain put("k", 7); Plain update("k", Plain k + 1); list(Plain k, try(Plain update("nope", 1)) error) println
