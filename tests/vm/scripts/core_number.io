// Number: arithmetic, math functions, printing, conversions.
writeln(7 % 3, " ", -7 % 3, " ", 7 mod(-3), " ", 2 ** 10, " ", 2 ** (3 ** 2), " ", 2 pow(0.5))
writeln((-3) abs, " ", 16 sqrt, " ", 3 squared, " ", 3 cubed, " ", 3 negate)
writeln(2.5 floor, " ", (-2.5) floor, " ", 2.1 ceil, " ", 2.5 round, " ", (-2.5) round, " ", 2.4 round)
writeln(0 sin, " ", 0 cos, " ", 0 tan, " ", 1 asin * 2, " ", 1 acos, " ", 1 atan2(1) * 4)
writeln(1 exp, " ", 1000 log10, " ", 8 log2, " ", 1 log, " ", 9 log(3))
writeln(3 min(5), " ", 3 max(5), " ", 5 between(1, 5), " ", 0 between(1, 5), " ", 15 clip(1, 10), " ", (-3) clip(1, 10))
writeln(4 isEven, " ", 4 isOdd, " ", (-3) isOdd, " ", (0 / 0) isNan, " ", 1 isNan)
writeln(0 toggle, " ", 5 toggle, " ", 5 factorial, " ", 0 factorial)
writeln(6 & 3, " ", 6 | 3, " ", 6 ^ 3, " ", 1 << 4, " ", 16 >> 2)
writeln(255 asHex, " ", 5 asBinary, " ", 0 asBinary, " ", 65 asCharacter)
writeln(Number integerMax, " ", Number floatMax, " ", Number constants pi)
// printing rule: integers in 32 bits, %e above, %.16f trimmed otherwise
writeln(3e9, " ", 2147483647, " ", 2147483648, " ", -2147483648, " ", 0.1, " ", 1 / 3, " ", -0.5, " ", 1e-5)
writeln(1 / 0, " ", 1.0, " ", 100 / 4, " ", 10 asString(6, 2), "|")
writeln(3 asString type, " ", "42" asNumber + 1, " ", 7 asNumber)
writeln(1 < 2, " ", 2 <= 2, " ", 3 > 4, " ", 3 >= 3, " ", 1 == 1.0, " ", 1 != 2, " ", 1 compare(2), " ", 2 compare(2))
r := list
3 repeat(r append("x"))
4 repeat(i, r append(i))
r println
1 to(4) println
(1 to(7, 3)) println
(3 to(1)) println
e := try(1 + "a")
e error println
try(n := 1; n += 1) error println
try(2 clip("a", 3)) error println
