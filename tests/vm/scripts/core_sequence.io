// Sequence: queries, slicing, searching, mutation and immutability, item types.
s := "hello world"
writeln(s size, " ", s at(0), " ", s at(10), " ", s at(11), " ", s isEmpty, " ", "" isEmpty, " ", s type)
writeln(s .. "!", " ", "n=" .. 3, " ", s asUppercase, " ", "ABC" asLowercase, " ", s asCapitalized)
writeln(s split, " ", s split("o"), " ", "a,,b" split(","), " ", "a,,b" splitNoEmpties(","), " ", "a-b_c" split("-", "_"))
writeln(s findSeq("o"), " ", s findSeq("o", 5), " ", s findSeq("zz"), " ", s reverseFindSeq("o"), " ", s containsSeq("wor"), " ", s contains(104))
writeln(s beginsWithSeq("he"), " ", s beginsWithSeq("lo"), " ", s endsWithSeq("ld"), " ", "banana" occurancesOfSeq("an"))
writeln(s exSlice(0, 5), "|", s exSlice(-5), "|", s exSlice(1, 3), "|", s inclusiveSlice(1, 3), "|", s exSlice(3, 1), "|", s exSlice(20), "|")
writeln(s beforeSeq(" "), "|", s afterSeq(" "), "|", s afterSeq("#"), "|", s reverse, "|", "ab" repeated(3))
writeln("[", "ab" alignLeft(5, "."), "] [", "ab" alignRight(5), "] [", "ab" alignCenter(6, "*"), "] [", "abcdef" alignLeft(3), "]")
writeln("abc" splitAt(1), " ", "abc" asHex, " ", "12.5" asNumber, " ", " 7 " asNumber, " ", "0x1F" asNumber, " ", "x1" asNumber isNan)
writeln("ff" fromBase(16), " ", "101" fromBase(2), " ", "255" toBase(16), " ", Sequence with("a", "b", "c"), " ", "/a/b/c.txt" lastPathComponent, " ", "c.tar.gz" pathExtension)
x := 5
"x is #{x}, twice #{x * 2}" interpolate println
writeln("abc" == "abc", " ", "abc" == "abc" asMutable, " ", "abc" != "abd", " ", "abc" < "abd", " ", "b" > "abc", " ", "a" compare("b"))
writeln("abc" asSymbol == "abc", " ", "abc" isSymbol, " ", "abc" asMutable isSymbol, " ", "abc" isMutable, " ", "abc" asMutable isMutable)
t := list
"abc" foreach(c, t append(c))
"ab" foreach(i, c, t append(i))
t println
// in-place changes work on mutable copies only
m := "hello" asMutable
m appendSeq(" ", "there") println
m append(33) println
m replaceSeq("e", "E") println
m removeSeq("l") println
m replaceFirstSeq("E", "e") println
m atInsertSeq(0, ">") println
m atPut(0, 60) println
m removeAt(0) removePrefix("h") removeSuffix("!") println
m capitalize uppercase println
m lowercase reverseInPlace println
m removeSlice(1, 2) println
m setSize(2) println
"  pad  " asMutable strip println
"xxhixx" asMutable strip("x") println
writeln("[", "  l" asMutable lstrip, "] [", "r  " asMutable rstrip, "] [", m empty, "]")
c := "const"
list("appendSeq(\"x\")", "append(1)", "atPut(0, 65)", "replaceSeq(\"c\", \"k\")", "removeSeq(\"c\")", "strip",
    "lstrip", "rstrip", "uppercase", "capitalize", "setSize(1)", "removeAt(0)", "reverseInPlace",
    "setItemType(\"uint16\")", "setEncoding(\"number\")") foreach(code,
    try(c doString(code)) error println)
c println
try("abc" exSlice("x")) error println
try("abc" findSeq(3)) error println
// results keep the receiver's mutability
writeln(("a" .. "b") isMutable, " ", ("a" asMutable .. "b") isMutable, " ", "ab" reverse isMutable, " ", "ab" asMutable asUppercase isMutable)
// item types and the number encoding
writeln("abc" itemType, " ", "abc" encoding, " ", "abc" itemSize)
n := "abc" asMutable setEncoding("number")
n println
n print; "" println
writeln(n, " ", n asString, " ", n size, " ", list(n))
w := Sequence clone setItemType("uint16") setEncoding("number")
w append(1, 300, 65535)
writeln(w size, " ", w sizeInBytes, " ", w at(1), " ", w itemType, " ", w itemSize)
w atPut(0, 7) println
w reverse println
w exSlice(1) println
writeln(w size, " ", w removeLast size)
w println
f := Sequence clone setItemType("float32") setEncoding("number")
f append(1.5, -2) println
i := Sequence clone setItemType("int8") setEncoding("number")
i append(200, -1) println
try(i setItemType("int128")) error println
try(w append(nil)) error println
w atPut(5, 1) size println
// appending converts items to the receiver's type; a sequence may append itself
w appendSeq("ab") append(Sequence clone setItemType("uint16") append(1000))
w appendSeq(w)
w size println
w println
b := "x" asMutable
b appendSeq(b) append(b) appendSeq(3, nil) println
