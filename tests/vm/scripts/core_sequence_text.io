// Text at a fixed width per character: literals, conversions, counting and
// searching in items, widening, printing and symbols.
list("abc" encoding, "héllo" encoding, "日本" encoding, "😀" encoding, Sequence clone encoding) println
list("héllo" size, "héllo" sizeInBytes, "héllo" asUTF8 size, "日本" at(1), "日本" asUTF8 at(1)) println
list("a" itemSize, "é" itemSize, "日" itemSize, "é" itemType, "日" itemType, "\u00e9" size) println
list("é" == "é" asUTF8, "é" == "é" asUCS4, "abc" == "abc" asMutable, "é" asUTF8 == "é" asUTF8) println
list("abc" uniqueId == "abc" uniqueId, ("a" .. "b") uniqueId == "ab" uniqueId, "é" asMutable asSymbol == "é") println
u := "aé" asUTF8; list(u encoding, u size, u at(1), u at(2), u isMutable) println
u := "aé" asUCS2; list(u encoding, u itemType, u size, u sizeInBytes) println
u := "aé" asUCS4; list(u encoding, u itemSize, u size, u at(1)) println
// characters past U+FFFF survive ucs2 as a UTF-16 pair
u := "😀x" asUCS2; list(u size, u asUCS4 size, u asUTF8 == "😀x" asUTF8) println
s := "héllo" asUTF8; list(s asFixedSizeType size, s asFixedSizeType encoding, s convertToFixedSizeType, s size) println
s := "a" asMutable; s appendSeq("é"); list(s, s size, s encoding) println
s appendSeq("日", 7); list(s, s size, s encoding) println
list("a" with("é") encoding, "a" with("é"), "héllo" reverse, "é!" asHex, "日" asHex, "abc" asHex) println
list("héllo" findSeq("l"), "héllo" occurancesOfSeq("é"), "héllo" asUTF8 occurancesOfSeq("é"), "héllo" contains(233)) println
list("héllo" reverseFindSeq("l", 4), "héllo" asMutable removeAt(1), "héllo" asMutable replaceFirstSeq("l", "L", 3)) println
list("héllo" asMutable replaceSeq("l", "L"), "héllo" exSlice(0, 2), "héllo" splitAt(2), "héllo" splitAt(2) map(size)) println
list("HéLLo" asLowercase, "élan" asCapitalized, "abé" asMutable uppercase, "ÉCOLE" asLowercase) println
c := list; "é!" foreach(x, c append(x)); c println
list("é" byteAt(0), "é" byteAt(1), "é" asMutable setEncoding("ascii") size) println
list("é" percentEncoded, "é" asUTF8 percentEncoded, "%C3%A9" percentDecoded, "%C3%A9" percentDecoded encoding) println
r := "héllo" print; writeln("|", r)
m := "é" asMutable; list(m encoding, m size, m itemCopy encoding) println
// number sequences print their items and keep doing so as symbols; .. copies the items
n := Sequence clone setItemType("int8") setEncoding("number") append(-1, 5)
list(n, n asString, n asString isSymbol, ("v=" .. n) asHex) println
list(Sequence clone setEncoding("ucs2") itemType, "abcd" asMutable setItemType("uint16") at(0)) println
list(Sequence clone setItemType("float32") encoding, "ab" asMutable convertToItemType("uint16") sizeInBytes) println
try(Sequence clone setEncoding("utf16")) error println
try(Sequence clone setItemType("int128")) error println
