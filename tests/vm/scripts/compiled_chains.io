// Chains of names, Number operators and assignments run without sends;
// every case must print what the sends print.
a := 7; b := 2; z := 0
list(a + b, a - b, a * b, a / b, a % b, a == b, a != b, a < b, a > b, a <= b, a >= b) println
list(a + b * 3 - 1, a / z, z * -1, 1 / (z * -1), 0 - 0, 3 < 4 == true) println
g := method(x, y, x * y + x / y - 3 % x); g(4, 5) println
h := method(x, x < 2); list(h(1), h(3)) println
// a shared Number with its own operator, as a value and as a result
2 setSlot("+", method(x, "two plus"))
k := method(x, x + 1); k2 := method(x, x - 1 + 5); k3 := method(x, 1 + x)
list(k(1), k(2), k2(4), k2(3), k3(2)) println
2 removeSlot("+")
list(k(2), k2(3)) println
// Number's operator replaced while a loop runs, then restored
plus := Number getSlot("+")
i := 0; s := 0
while(i < 10, s = s * 2 + i; i = i - -1; if(i == 5, Number setSlot("+", Number getSlot("-"))))
Number setSlot("+", getSlot("plus"))
list(s, s + 1) println
// a name that is a method runs it
m := method(5); (m + 1) println
// assigning a slot nobody made, and operands that are not Numbers
try(nosuch = 3 + 1) error println
try(x := "a" + 1) error println
try(x := list(1) * 2) error println
// a right operand that is a name: a method, text, nil
t := "s"; try(1 + t) error println; list(1 + m, a < nil, a == t) println
// an object's own updateSlot answers
o := Object clone do(x := 1; updateSlot := method(n, v, self seen := n .. "=" .. v))
o do(x = 5 + 1)
list(o x, o seen) println
// locals, then what they stand for
Acc := Object clone do(total := 0; add := method(x, total = total + x; total))
acc := Acc clone; acc add(3); list(acc add(4), acc total, Acc total) println
p := Object clone do(v := 1; bump := method(v := v + 10; v))
list(p bump, p v) println
// a body changed after it ran
f := method(x, x + 1)
r := list(f(5))
getSlot("f") message next setName("-"); r append(f(5))
getSlot("f") message next setArguments(list(message(10))); r append(f(5))
getSlot("f") message setCachedResult(100); r append(f(5))
r println
// statements after one that cannot run compiled
c := 1; c = c + 1; c = c .. "x"; c = 2; c println
// parentheses, and an object whose own "" answers them
list((a + b) * 3, ((a)) - 1, (a * (b + 1)) % 4) println
po := Object clone do(setSlot("", method(x, 10)); v := method((1 + 2) + 3))
po v println
// slots of other objects: values, a method, a missing one
pt := Object clone do(x := 3; y := 4; m := method(7))
list(pt x * pt x + pt y * pt y, pt m + 1, 2 + pt y, pt y < pt x) println
try(pt nosuch + 1) error println
try(q := 1 + 2 x) error println
// a Sandbox's message count counts the sends compiled chains stand for
sb := Sandbox clone setMessageCount(1000)
try(sb doSandboxString("i := 0; loop(i = i + 1)")) error println
sb doSandboxString("i") println
// a Number whose protos or slots changed computes through sends, also once
// it looks as a new Number does again
Adder := Object clone do(+ := method(x, "adder"))
n5 := 5 clone; n6 := 6
n6 setProto(Adder); q := method(x, x + 1); list(q(n6), n6 + 1) println
n6 setProto(Number); list(q(n6), n6 + 1) println
n7 := 7; n7 appendProto(Adder); list(q(n7), n7 * 2) println
n8 := 8; n8 tag := 1; n8 removeSlot("tag"); list(q(n8), n8 - 1, n8 slotNames) println
list(q(n5), n5 + 1) println
// if in a compiled value: nil and false are false, 0 is true; if(c, a) is
// false when c is not; a branch that cannot run compiled is sent
pick := method(c, if(c, 1, 2))
list(pick(nil), pick(false), pick(0), pick(true), pick("")) println
half := method(c, if(c, c + 1))
list(half(nil), half(3), half(false)) println
inner := method(v, if(v < 0, 0 - v, if(v > 10, 10, v)) * 2)
list(inner(-3), inner(4), inner(30)) println
mixed := method(v, if(v > 1, v * 3, v asString .. "!"))
list(mixed(2), mixed(1), mixed(5), mixed(0)) println
fact := method(n, if(n < 2, 1, n * fact(n - 1)))
list(fact(1), fact(5), fact(10)) println
// if after and before other values
list(1 + if(a > b, a, b), if(a < b, a, b) + 10, if(nil, 1) == false) println
// an if that is not Object's: an argument so named, a slot of the receiver
shadow := method(if, if(1, 2, 3))
shadow(method(a, b, c, "own if")) println
IfOwner := Object clone do(if := method(c, a, b, "the owner's if"); ask := method(x, if(x, 1, 2)))
list(IfOwner ask(true), IfOwner ask(nil)) println
// a loop whose body chooses between compiled branches
i := 0; odd := 0; while(i < 10, odd = odd + if(i % 2 == 1, 1, 0); i = i + 1); odd println
// a condition or branch that stops being a Number
flip := method(v, if(v, v + 1, 0))
list(flip(1), try(flip("ab")) error, try(flip(Object clone)) error) println
