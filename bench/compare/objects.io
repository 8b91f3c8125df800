n := System args at(1) asNumber
Point := Object clone do(x := 0; y := 0)
s := 0
for(i, 1, n, p := Point clone; p x := i; p y := i * 2; s = s + p x + p y)
writeln(s % 1000000)
