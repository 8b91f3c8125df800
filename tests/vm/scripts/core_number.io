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
(1 to(4)) asList println
(1 to(7, 3)) asList println
(3 to(1)) asList println
e := try(1 + "a")
e error println
try(n := 1; n += 1) error println
try(2 clip("a", 3)) error println
// factorial ends at once for any receiver: NaN below zero, inf past 170
list(2 ** 53 + 10, 1 / 0, 171, 170, 5.9, 0, 0 - 3, 0 / 0) map(factorial) println
// a count too large for its step to advance ends the loop
c := 0; (2 ** 53) repeat(if(c > 2, break); c = c + 1); c println
// cases from Io's behaviour, one per line: the code, then what it answers
// or the error it raises
check := method(code,
    e := try(v := doString(code))
    writeln(code, " ==> ", if(e, "raises " .. e error, v)))
list("7.5 % 2", "7 mod(0)", "(-5.5) & 255", "(-1) ^ 5", "12 bitwiseOr(3.9)", "1e200 * 1e200", "0 ** 0",
    "(-8) ** (1/3)", "1 +(2, 3)", "5 -", "0 / 0", "(-1) / 0", "2 pow(nil)", "2 * \"3\"",
    "1 << 63", "(2 ** 62) << 1", "1 shiftLeft(3)", "1 << 64", "1 << -1", "256 >> 4", "16 shiftRight(3)",
    "(-16) >> 2", "(1 << 63) >> 63", "8 >> 64", "(-8) >> 70",
    "(-3.7) abs", "(0/0) abs", "2 acos", "(1/0) atan", "0 atan2(-1)", "1 atan2",
    "42 asBinary", "256 asBinary", "(-1) asBinary", "97 asHex", "256 asHex", "0 asHex", "3.7 asHex",
    "(-1) asHex", "(2 ** 40) asHex", "436 asOctal", "8 asOctal", "0 asOctal",
    "42 toBase(2)", "35 toBase(36)", "3.9 toBase(2)", "0 toBase(2)", "(-5) toBase(2)", "2147483648 toBase(16)",
    "1e30 toBase(16)", "10 toBase(1)", "10 toBase(37)", "10 toBase(\"a\")",
    "42 toBaseWholeBytes(2)", "256 toBaseWholeBytes(16)", "10 toBaseWholeBytes(10)", "5 toBaseWholeBytes(3)",
    "1 asBuffer size", "1 asBuffer itemType", "1 asBuffer(2) size", "1 asBuffer(nil) size", "1 asBuffer(20) size",
    "1 asBuffer(-3) size", "1 asBuffer(\"a\")",
    "l := list(); 1.5 asBuffer foreach(c, l append(c)); l",
    "l := list(); 258 asUint32Buffer foreach(c, l append(c)); l",
    "l := list(); (-1) asUint32Buffer foreach(c, l append(c)); l",
    "l := list(); 3000000000 asUint32Buffer foreach(c, l append(c)); l",
    "97 asCharacter", "955 asCharacter", "233 asCharacter", "(-1) asCharacter", "97.5 asCharacter",
    "1e10 asCharacter",
    "65 asLowercase", "97 asUppercase", "65.7 asLowercase", "233 asUppercase", "1e10 asLowercase",
    "list(65, 97, 48, 32, 10, 0, 127, 33, 255, 955, -1, 65.9, -0.5) map(x, list(x isLetter, x isAlphaNumeric, x isDigit, x isSpace, x isControlCharacter, x isGraph, x isPrint, x isPunctuation, x isLowercase, x isUppercase, x isHexDigit) map(b, if(b, 1, 0)) join)",
    "list(48, 57, 65, 90, 95, 97, 122, 32, 955, 48.5) map(isInASequenceSet)",
    "list(0, 1, 2, 3, -1, -2, 2.5, 3.5, -3.5, 2 ** 32 + 1, 2 ** 60) map(isOdd)",
    "3.5 asJson", "1e10 asJson", "2.5 asJson(6, 2)", "3.5 asSimpleString", "1e10 asSimpleString",
    "1234.5678 asString(10, 2)", "1234.5678 asString(10)", "3 asString(-5, -1)", "2.5 asString(0, 0)",
    "3.5 asString(0, 0)", "1e10 asString(0, 0)", "(1/0) asString(0, 2)", "(3 asString(0, 2000)) size",
    "(2 ** -1074) asString(0, 1200) exSlice(1070, 1080)", "3 asString(2, \"b\")", "3 asString(1e12)",
    "5 at(0)", "5 at(1)", "5.9 at(0)", "(-1) at(63)", "5 at(64)", "5 at(-1)", "5 at(\"a\")",
    "5 between(10, 1)", "(0/0) between(0, 1)", "5 between(1)", "0 clip(3, 1)", "5 clip(1, 3)",
    "5 combinations(2)", "5 combinations(0)", "5 combinations(7)", "5 combinations(\"a\")",
    "5 permutations(2)", "5 permutations(7)", "5 permutations(nil)",
    "5 minMax(1, 3)", "0 minMax(3, 1)", "5 minMax(\"a\", 3)",
    "Number constants slotNames sort", "Number constants nan", "Number constants getSlot(\"pi\") type",
    "Number floatMax", "Number floatMin * 1e38", "Number longMax asString(0, 0)", "Number longMin",
    "Number shortMax", "Number shortMin", "Number unsignedIntMax asString(0, 0)",
    "Number unsignedLongMax asString(0, 0)", "5 integerMax",
    "1 exp log", "100 log(10)", "8 log(2)", "0 log", "(-1) log", "1 log(1)", "3 log2", "8 log2",
    "3 max(5)", "3 max(0/0)", "(0/0) max(3)", "3 min(nil)", "a := 1000.5; a max(1) isIdenticalTo(a)",
    "a := 1000.5; a asNumber isIdenticalTo(a)", "a := 1000.5; a abs isIdenticalTo(a)",
    "0 negate asString(0, 1)", "1 / (0 negate)", "1 / ((-1) * 0)", "(0/0) negate",
    "0.49999999999999994 round", "(-0.4) round", "2.5 roundDown", "(-2.5) roundDown", "(-2.6) roundDown",
    "3 repeat", "3 repeat(i, nil); i", "writeln(3 repeat(i, if(i == 1, continue); write(i)))",
    "(0/0) < 1", "1 < (0/0)", "(0/0) == (0/0)", "1 < \"a\"", "1 > \"a\"",
    "3 sign", "3 truncate", "3 isInteger", "3.5 asInt"
) foreach(c, check(c))
