n := System args at(1) asNumber
makeAdder := method(k, block(x, x + k))
add3 := makeAdder(3)
s := 0
for(i, 1, n, s = add3 call(s) - 2)
writeln(s)
