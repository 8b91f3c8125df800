// while loops whose condition and body compute only with names and Number
// operators; every case must print what the sends print.
i := 0; s := 0; n := 10
r := while(i < n, s = s + i * 2 % 7; i = i + 1)
list(r, i, s) println
// locals, and a slot of the object the locals stand for
Acc := Object clone do(total := 0; run := method(k, j := 0; while(j < k, total = total + j; j = j + 1); list(j, total)))
a := Acc clone; a total := 5; list(a run(4), a total, Acc total) println
// a slot found on a proto is read there; one the loop assigns is its own
Base := Object clone do(step := 3)
d := Base clone do(x := 0; go := method(while(x < 10, x = x + step); x))
list(d go, d x) println
// a shared Number that gets a slot stops being plain: the step runs by sends
3 mark := "three"
i := 0; s := 0
while(i < 6, s = s + i; i = i + 1)
list(i, s, 3 mark) println
i := 0; while(i < 5, i = i + 1) println
3 removeSlot("mark")
// the condition's value is any object; a loop that never runs answers nil
list(while(i < 0, i = i + 1), while(nil, i = 1), i) println
// Number's operator replaced by a step that runs by sends
lt := Number getSlot("<"); i := 0; c := 0
while(i < 8, i = i + 1; c = c + 1; if(i == 4, Number setSlot("<", Number getSlot(">"))))
Number setSlot("<", getSlot("lt"))
list(i, c) println
// a body value that is not a Number, then one that cannot be added
i := 0; t := "x"; b := 0
e := try(while(i < 3, i = i + 1; b = t; b = b + 1))
list(e error, i, b) println
// := of a name the locals have, and of a name they lack
f := method(k := 0; while(k < 3, k := k + 1; fresh := k * 2); list(k, fresh))
f println
// a Sandbox counts the messages of a loop
sb := Sandbox clone setMessageCount(500)
try(sb doSandboxString("j := 0; while(j < 100000, j = j + 1)")) error println
(sb doSandboxString("j") < 1000) println
