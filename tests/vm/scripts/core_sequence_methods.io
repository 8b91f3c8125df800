// The text methods of Sequence, a table of cases each, and the sound
// behaviour built where Io fails.
list("a  b\tc\nd" split, "a,b,,c," split(","), ",a" split(","), "a*b|c" split("*", "|"), "abc" split("abc"), "" split(",")) println
list("a b" split first isMutable, ",a,,b," splitNoEmpties(","), "a=1;b=2" orderedSplit("=", ";", "="), "a-b" orderedSplit("+", "-")) println
// one trailing empty piece is dropped; a lone separator gives none
list("a,," split(","), "a,b,,c,,," split(","), ",," split(","), "," split(","), "a " split, "a,b" split(",")) println
list(try("abc" split("")) error, try("abc" split(1)) error, "{x}{yz}{}" slicesBetween("{", "}"), "x[1]y[2" slicesBetween("[", "]")) println
list("<a>b</a>" between("<a>", "</a>"), "abc" betweenSeq(nil, "c"), "abc" betweenSeq("a", nil), "abc" betweenSeq("x", "c")) println
r := "a-b+c" findSeqs(list("+", "-")); list(r index, r match, "abc" findSeqs(list("x")), "a,b,c,d" findNthSeq(",", 2), "a,b" findNthSeq(",", 3)) println
list("abcabc" reverseFindSeq("bc"), "abcabc" reverseFindSeq("bc", 4), "abcabc" reverseFindSeq("bc", 99), "abc" reverseFindSeq("")) println
list("abc" endsWithSeq(""), "Hello" containsAnyCaseSeq("LL"), "HeLLo" isEqualAnyCase("hello"), "aBc" isLowercase, "A1" isUppercase) println
list("abc" < "abd", "B" < "a", "abc" < "ab", "10" < "9", "ab" <= "ab", "a" >= "b", try("a" < 1) error) println
list("hello" exSlice(-3, -1), "hello" inSlice(1, 3), "hello" inclusiveSlice(1, -2), "hello" asMutable exSlice(1) isMutable) println
list("hello" splitAt(-2), "hello" splitAt(9), "hello" splitAt(2) first isSymbol, "héllo" asUTF8 splitAt(3)) println
list("abcde" asMutable removeAt(-1), "abc" asMutable removeAt(5), "abc" asMutable removeAt(-5), "abc" asMutable removeLast) println
list("abcdef" asMutable removeSlice(-2, -1), "abcdef" asMutable removeSlice(-99, 1), "abcdef" asMutable removeSlice(3, 1)) println
list("abcdef" asMutable removeEvenIndexes, "abcdef" asMutable removeOddIndexes, "abcdefg" asMutable leaveThenRemove(1, 2)) println
list("abc" asMutable duplicateIndexes, "banana" asMutable sort, "hello" asMutable translate("el", "ip")) println
list("a.b.c" asMutable clipAfterSeq("."), "a.b.c" asMutable clipAfterStartOfSeq("."), "a.b.c" asMutable clipBeforeEndOfSeq("."), "a.b.c" asMutable clipBeforeSeq(".")) println
list("abab" asMutable replaceFirstSeq("b", "X", 2), "abab" asMutable replaceFirstSeq("b", "X", -1), "abab" asMutable replaceFirstSeq("", "X")) println
list("a-b_c" asMutable replaceMap(Map with("-", "+", "_", " ")), "aaa" asMutable replaceSeq("a", "aa"), "abc" asMutable replaceSeq("", "x")) println
list(try("ab" replaceSeq("a", 1)) error, try("ab" removeAt("x")) error, try("ab" asMutable replaceMap(list)) error) println
list("ad" asMutable atInsertSeq(1, "bc"), "ab" asMutable atInsertSeq(2, 7), try("ab" asMutable atInsertSeq(5, "x")) error) println
list("abcdef" asMutable insertSeqEvery("-", 2), "abcde" asMutable insertSeqEvery("-", 2), try("ab" asMutable insertSeqEvery("-", 0)) error) println
list("abc" asMutable atPut(3, 65), "abc" asMutable atPut(9, 65), try("abc" at(-1)) error, try("abc" contains("b")) error) println
list("ab" repeated(2.5), "ab" repeated(2) isMutable, try("ab" repeated("x")) error, vector(1, 2) repeated(2)) println
list("abc" alignCenter(10, "-="), "ab" alignLeft(5, "."), "7" alignRight(3, "0"), "7" alignRight(3, "0") isMutable) println
s := "abc" asMutable; s alignLeftInPlace(6, "*"); list(s, try("abc" alignLeftInPlace(6)) error) println
list("ab" cloneAppendSeq(3), "ab" asMutable cloneAppendSeq("c") isMutable, try("ab" cloneAppendSeq(nil)) error) println
list("a" with("b", "c"), "a" with("b") isSymbol, Sequence with("x") isMutable, try("a" with(1)) error) println
list("x=#{1+1}" asMutable interpolate isMutable, "v=#{1}" asMutable interpolateInPlace, "c" asMutable prependSeq(1, nil, list(2))) println
list("ABC" asMutable asLowercase isMutable, "hi" asMutable asCapitalized isMutable, "" asMutable makeFirstCharacterUppercase, "io" asMutable makeFirstCharacterUppercase) println
list("42" asNumber + 1, "0x1F" asNumber, "abc" asNumber, "  3.5e2xyz" asNumber) println
list("255" toBase(16), "12.9" toBase(10), "abc" toBase(8), "-1" toBase(16), try("5" toBase(37)) error) println
list("ff" fromBase(16), "zz" fromBase(36), try("12" fromBase(2)) error, try("ff" fromBase(40)) error) println
list("hello" asBase64, "aGVsbG8=" fromBase64, "aGVsbG8=" fromBase64 isMutable) println
"hello world, long enough" asBase64(8) print
list("a b&c/~_.-" percentEncoded, "a%20b+c" percentDecoded, "x%2" percentDecoded, "a b&c/~" urlEncoded, "a%20b+c" urlDecoded) println
list("a\"b/c\n" asJson, "a\"b\n" asSimpleString, "a\\tb\\n" asMutable unescape size, "\\x41" asMutable unescape) println
s := "a\"b\n\t" asMutable; s escape println
w := Object clone do(out := list; write := method(x, out append(x))); "a\"b" justSerialized(w); w out println
list("/a/b/c.txt" lastPathComponent, "/a/b/" lastPathComponent, "/a/b/c.txt" fileName, "c.tar.gz" fileName, "/a/b/" fileName) println
list("file.tar.gz" pathExtension, ".bashrc" pathExtension, "dir.d/file" pathExtension size, "x.y" asMutable pathExtension isSymbol) println
list("/usr/local/lib.so" pathComponent, "/a/b/" pathComponent, "a//b" pathComponent, "/a" pathComponent size) println
list("a/b/" asMutable appendPathSeq("/c"), "a" asMutable appendPathSeq("c"), "a/b" cloneAppendPath("c"), "a/b" asIoPath) println
list("ab" asMutable preallocateToSize(5) size, "abcdef" asMutable preallocateToSize(3), "abc" asMutable setSize(5) at(4)) println
list("abc" hash == "abc" asMutable hash, "abc" hash == "abd" hash, "aaaa" occurancesOfSeq("aa"), "abc" occurancesOfSeq("")) println
list(String isMutable, String == Sequence, ImmutableSequence == String, "abc" clone uniqueId == "abc" uniqueId) println
list("1 + 2" asMessage, "x" asMessage("lbl") label, "" asMessage, "/docs/x.txt" asFile path) println
list(Sequence validEncodings, Sequence validItemTypes size, Sequence whiteSpaceStrings size, Sequence sequenceSets at("digitSequence") first) println
r := "ab" linePrint; "abc" asMutable cPrint; writeln(" ", r == "ab")
"abcdef" slice(1, 3) println
