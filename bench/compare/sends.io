n := System args at(1) asNumber
Acc := Object clone do(total := 0; add := method(x, total = total + x))
a := Acc clone
for(i, 1, n, a add(i))
writeln(a total % 1000000)
