// Number sequences: Vector, item-wise arithmetic and functions, statistics,
// bits, bytes and packed machine values.
list(vector(1,2) type, vector(1, 2.5), vector(1,2,3,4) * vector(10,10), vector(1,2) + 0.5, vector(5,5) - vector(1,2)) println
list(vector(1,2) / vector(2,0), vector(-1.5, 2) abs, vector(1, 0, 2) acos, vector(0, 1) sin, vector(0, 1) tanh) println
v := vector(1,2); v += vector(1); v addEquals(vector(3,3)); v *= 2; v -= 1; v /= 3; v println
list(vector(1, 0, -1) log, vector(1.2, -1.2) ceil, vector(1.7, -1.2) floor, vector(1, 100) log10, vector(3, -2) square, vector(4, 9) sqrt) println
list(vector(1, -2, 3) negate, vector(3, 4) normalize, vector(9, 9, 9) rangeFill, vector(1, 2, 3) zero) println
list(vector(1, 2, 3) Max(vector(3, 1)), vector(1, 2, 3) Min(vector(3, 1, 0, 0)), "abc" asMutable Max("bbb")) println
list(vector(1, 5, 3) max, vector(1, 5, 3) min, "abc" max, vector() min, vector(-1, -5) max) println
// integer items square in their type, then take the quotients
s := "ab" asMutable normalize; list(s at(0), s at(1), s itemType) println
list(vector(1, 2, 3, 4) mean, vector(1, 2, 3, 4) meanSquare, "ab" mean, "a" meanSquare, vector(3, 4) rootMeanSquare) println
list(vector(1, 2, 3) product, vector() product, "ab" product, vector(1, 2.5) sum, "ab" sum) println
list(vector(1,2,3) dotProduct(vector(4,5,6)), vector(1, 1) distanceTo(vector(4, 5)), vector(1) distanceTo("ab")) println
list(vector(1.7, 2) setItemsToDouble(2.5), vector(1, 2) setItemsToLong(3.9), "abc" asMutable setItemsToLong(65)) println
list(Sequence clone append(0, 0) isZero, "a" isZero, vector(0, 0.0) isZero, vector(1, 2, 3) y, vector(1, 2) z) println
list(vector(1, 2, 3) setX(9) setY(8) setZ(7), vector(1, 2) set(7, 8, 9), "ab" asMutable set(65)) println
// logicalOr and negate raise or work instead of ending the process
v := vector(0, 2); v logicalOr(vector(1, 0)); v println
try(Sequence clone append(1) negate) error println
try("ab" * 2) error println
try("ab" asMutable + "cd") error println
try("ab" *= 2) error println
try(vector(1, 2) Max(5)) error println
// bits and bytes
list("A" bitAt(0), "A" bitAt(6), "A" bitAt(99), "abc" bitCount, "abc" byteAt(5)) println
list("a" asMutable bitwiseAnd("_"), "A" asMutable bitwiseOr(" "), "AB" asMutable bitwiseXor(" "), Sequence clone append(15) bitwiseNot at(0)) println
list("abcdefgh" asBinaryNumber, Sequence clone append(1, 1) asBinaryUnsignedInteger, Sequence clone append(255) asBinarySignedInteger) println
list(Sequence clone setItemType("uint16") append(258) asBinaryUnsignedInteger, Sequence clone setItemType("float64") append(2.5) asBinaryNumber) println
try("abc" asBinaryNumber) error println
try("abc" asBinaryUnsignedInteger) error println
// packing
list(Sequence pack("I", 66051), Sequence pack("*I", 66051), Sequence pack("*H", 258) unpack("*H"), Sequence pack("Bc", 65, "bcd")) println
list(Sequence pack("x", 1) size, Sequence pack("s", "hi") unpack("s"), Sequence pack("3s", "hello") unpack("3s"), Sequence pack("hf", -2, 0.5) unpack("hf")) println
list("howdy" unpack("5c"), "howdy" unpack(1, "2c"), "abcd" unpack("i"), Sequence pack("b", -1) unpack("B")) println
list(Sequence withStruct(list("uint8", 1, "uint16", 258)) unpack("3B"), Sequence withStruct(list("float32", 1.5)) unpack("f")) println
o := Sequence clone append(7, 2, 1) asStruct(list("uint8", "a", "uint16", "b")); list(o a, o b) println
try(Sequence withStruct(list("uint8"))) error println
try(Sequence pack(1)) error println
