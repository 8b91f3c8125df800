// How values print.
3 println
(-7) println
3e9 println
2147483647 println
2147483648 println
(-2147483648) println
(3e9 + 0.5) println
(-1e10) println
(1 atan * 4) println
0.5 println
0.1 println
(1 / 3) println
1e-5 println
100.25 println
(-0.5) println
(2.5 * 2) println
3e9 asString println
(0.5 asString .. "|") println
nil println
true println
false println
list(1, "a", list(nil, true), 2.5, list) println
"text" println
n := "abc" asMutable
n setEncoding("number")
n println
n asString println
Object clone asString beginsWithSeq(" Object_0x") println
Thing := Object clone
Thing clone asString beginsWithSeq(" Thing_0x") println
write(1, " ", nil, " ", list(2), "\n")
writeln("a", 2, true)
x := 5 print
" " print
((x println) + 1) println
