// Arithmetic chains in an operator's argument (`s + i * 2 % 7`) give what
// sending each message gives: values, shared small Numbers that carry
// slots, operators replaced on Number, chains that stop being arithmetic,
// and the errors of a wrong argument.
x := 1; z := 0; h := 0.5
writeln(10 + x * 2 % 7, " ", 10 + x * 3 / 4 - 1, " ", 1 + h * 3, " ", 2 + z * -1, " ", 1 / (z * -1))
writeln(1 < x * 2, " ", 3 == x + 2, " ", 3 != x * 3 - 1, " ", 1 + x / 0, " ", 7 + -7 % 3)
writeln(1 + x * 2 sqrt, " ", 2 + x * 4 - 1 squared, " ", 1 + x * 1000000 * 1000000 / 3)
m := method(5)
writeln(1 + m * 2 + 1)
3 setSlot("%", method(n, 100))
writeln(1 + x * 3 % 7, " ", 1 + x * 4 % 7)
3 removeSlot("%")
writeln(1 + x * 3 % 7)
times := Number getSlot("*")
Number setSlot("*", method(n, 42))
writeln(1 + x * 3 % 7)
Number setSlot("*", getSlot("times"))
e := try(1 + x * 2 % "a"); writeln(e error)
e := try(1 + x * nil); writeln(e error)
s := 0; for(i, 1, 10, s = s + i * i % 5 + i / 2); writeln(s)
b := block(v, 1 + v * 2 - 1); writeln(b call(3), " ", b call(-4))
