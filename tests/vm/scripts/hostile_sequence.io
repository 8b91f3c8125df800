// Sequence natives whose arguments change the receiver, or are the receiver.
s := "abc" asMutable
s appendSeq("d" repeated(100))
s containsSeq(s appendSeq("e" repeated(100000)); "zzz") println
s size println
s := "abc" asMutable
s reverseFindSeq(s appendSeq("x" repeated(100000)); "c") println
s := "abc" asMutable
s findSeq(s appendSeq("y" repeated(100000)); "b", s setSize(0); 1) println
s := "abc" asMutable
s beginsWithSeq(s appendSeq("z" repeated(1000)); "ab") println
s := "abcdef" asMutable
s exSlice(s setSize(0); 1, 4) size println
s := "abcdef" asMutable
s inclusiveSlice(1, s setSize(1); 4) size println
s := "abcdef" asMutable
s removeSlice(1, s setSize(2); 5) println
s := "abc" asMutable
s copy(s); s asHex println
s := "abc" asMutable
s appendSeq(s, s); s println
s := "abc" asMutable
s replaceSeq(s, s .. s) println
s atInsertSeq(1, s) println
// sizes the VM refuses, and empty texts repeated any number of times
"" repeated(1e15) size println
try("ab" repeated(1e15)) error println
try("ab" asMutable setSize(1e15)) error println
try("ab" alignLeft(1e15)) error println
try("ab" alignCenter(1e15)) error println
// empty needles end
list("abc" findNthSeq("", 1e15), "abc" slicesBetween("", ""), "abc" occurancesOfSeq("")) println
// arguments that change the receiver of the vector and bit methods
v := vector(1, 2, 3)
v += (v setSize(1); v) ; v println
v := vector(1, 2, 3)
(v * (v setSize(0); 2)) size println
s := "abc" asMutable
s bitwiseXor(s setSize(1); "abc") size println
s := "ab" asMutable
s translate(s, s reverse) println
s := "abc" asMutable
s atInsertSeq(s setSize(0); 0, s) println
