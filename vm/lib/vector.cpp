// Sequence as a vector of numbers: item-wise arithmetic and functions,
// statistics, bits and bytes, and packing machine values.
#include "seq.hpp"

#include <algorithm>
#include <cmath>

namespace iovm {

namespace {

// Checks the receiver only, never the argument. The arithmetic operators call it before combine,
// so a sequence in a text encoding raises instead of being changed.
void numbersOnly(Vm *vm, IoObject *self, IoObject *m) {
    if (UA(self)->encoding != CENCODING_NUMBER) raiseAssertion(vm, m, "operation not valid on non-number encodings");
}

double add(double a, double b) { return a + b; }
double sub(double a, double b) { return a - b; }
double mul(double a, double b) { return a * b; }
double divide(double a, double b) { return a / b; }

// Applies op item by item: a Number to every item, a Sequence over the
// shorter length.
void combine(Vm *vm, IoObject *target, IoObject *arg, IoObject *m, double (*op)(double, double)) {
    // Results go into target's own items, so the outcome keeps target's length and item type. With
    // a shorter argument the remaining items stay as they were: [1, 2, 3] + [10, 20] gives [11,
    // 22, 3].
    UArray *u = UA(target);
    if (isNum(vm, arg)) {
        for (size_t i = 0; i < itemCount(u); i++) setItem(u, i, op(itemAt(u, i), NUM(arg)));
    } else if (isSeq(vm, arg)) {
        UArray *a = UA(arg);
        // The argument's items are read out as doubles before the first write, so the two
        // sequences may differ in item type or be the same object.
        std::vector<double> other(itemCount(a));
        for (size_t i = 0; i < other.size(); i++) other[i] = itemAt(a, i);
        for (size_t i = 0; i < std::min(other.size(), itemCount(u)); i++) setItem(u, i, op(itemAt(u, i), other[i]));
    } else {
        argTypeError(vm, m, 0, "Sequence", arg);
    }
    uaTouched(u);
}

// Copies self's raw bytes into a new sequence and lets combine work on that copy, which leaves
// self unchanged. No mutableOnly check is needed for that reason.
template <double (*Op)(double, double)>
IoObject *sequence_arith(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *arg = argAt(vm, m, locals, 0);
    numbersOnly(vm, self, m);
    IoObject *r = retain(vm, like(vm, self, {reinterpret_cast<char *>(UA(self)->bytes), UA(self)->size}, false));
    combine(vm, r, arg, m, Op);
    return r;
}

// Same calculation as sequence_arith, but written into self, so mutableOnly comes before the
// argument is even evaluated.
template <double (*Op)(double, double)>
IoObject *sequence_arithInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    mutableOnly(vm, self, m);
    IoObject *arg = argAt(vm, m, locals, 0);
    numbersOnly(vm, self, m);
    combine(vm, self, arg, m, Op);
    return self;
}

// When the comparison is false the second operand wins, which matters for NaN: dmax(NaN, 3) is 3,
// while dmax(3, NaN) is NaN. dmin behaves alike.
double dmax(double a, double b) { return a > b ? a : b; }
double dmin(double a, double b) { return a < b ? a : b; }
double lor(double a, double b) { return (a != 0 || b != 0) ? 1 : 0; }

// Stores the results in self and, unlike the arithmetic operators, accepts only a Sequence as
// argument and does not call numbersOnly.
template <double (*Op)(double, double)>
IoObject *sequence_pairwise(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *arg = argSeq(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    combine(vm, self, arg, m, Op);
    return self;
}

// Replaces each item x by F(x) in place. F works on doubles, and setItem puts the result back into
// the sequence's own item type, so an integer sequence does not keep fractions.
template <double (*F)(double)>
IoObject *sequence_map(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    UArray *u = UA(self);
    for (size_t i = 0; i < itemCount(u); i++) setItem(u, i, F(itemAt(u, i)));
    uaTouched(u);
    return self;
}

// These wrappers give each function one plain double(double) signature, which sequence_map needs
// for its template argument; the std versions are overloaded.
double fabs_(double x) { return std::fabs(x); }
double acos_(double x) { return std::acos(x); }
double asin_(double x) { return std::asin(x); }
double atan_(double x) { return std::atan(x); }
double cos_(double x) { return std::cos(x); }
double cosh_(double x) { return std::cosh(x); }
double sin_(double x) { return std::sin(x); }
double sinh_(double x) { return std::sinh(x); }
double tan_(double x) { return std::tan(x); }
double tanh_(double x) { return std::tanh(x); }
double ceil_(double x) { return std::ceil(x); }
double floor_(double x) { return std::floor(x); }
// Negative items give a NaN without sign, as log10 does.
double log_(double x) { return x < 0 ? std::fabs(std::log(x)) : std::log(x); }
double log10_(double x) { return std::log10(x); }
double sqrt_(double x) { return std::sqrt(x); }
double square_(double x) { return x * x; }
double zero_(double) { return 0; }

IoObject *sequence_negate(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    mutableOnly(vm, self, m);
    // Tested before the loop, so a sequence of an unsupported type is left untouched when this
    // raises.
    if (!isSignedType(UA(self)->itemType)) raise(vm, m, "UArray_negate not supported on this type");
    UArray *u = UA(self);
    for (size_t i = 0; i < itemCount(u); i++) setItem(u, i, -itemAt(u, i));
    return self;
}

// The sum of the items' squares, each taken in the item type (so it wraps on
// small integer types), as Io does.
double sumOfSquares(const UArray *u) {
    // The cell takes over u's item type but points at its own buffer. Writing v * v there and
    // reading it back applies the type's limits without touching u: a uint8 item of 20 counts as
    // 144, that is 400 - 256.
    UArray cell = *u;
    uint8_t buf[8];
    cell.bytes = buf;
    double s = 0;
    for (size_t i = 0; i < itemCount(u); i++) {
        double v = itemAt(u, i);
        setItem(&cell, 0, v * v);
        s += itemAt(&cell, 0);
    }
    return s;
}

// Divides each item by the square root of the sum of squares: float items 3 and 4 sum to 25, the
// length is 5, and they become 0.6 and 0.8. The length is worked out before the loop, since the
// loop changes the items it depends on.
IoObject *sequence_normalize(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    UArray *u = UA(self);
    double sum = sumOfSquares(u);
    double len = std::sqrt(sum);
    for (size_t i = 0; i < itemCount(u); i++) setItem(u, i, itemAt(u, i) / len);
    uaTouched(u);
    return self;
}

// Overwrites each item with its own index, counting from 0; the length stays as it is.
IoObject *sequence_rangeFill(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    UArray *u = UA(self);
    for (size_t i = 0; i < itemCount(u); i++) setItem(u, i, double(i));
    uaTouched(u);
    return self;
}

// Truncate drops the fraction toward zero before storing, so -2.7 becomes -2 and not -3. Without
// it the double goes to setItem as given, and the item type decides what is kept.
template <bool Truncate>
IoObject *sequence_setItemsTo(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double d = argNum(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    if (Truncate) d = std::trunc(d);
    UArray *u = UA(self);
    for (size_t i = 0; i < itemCount(u); i++) setItem(u, i, d);
    uaTouched(u);
    return self;
}

// ---- statistics ----

IoObject *sequence_sum(IoObject *self, IoObject *, IoObject *) {
    UArray *u = UA(self);
    double s = 0;
    for (size_t i = 0; i < itemCount(u); i++) s += itemAt(u, i);
    return num(vmOf(self), s);
}

// Starts from 1, so an empty sequence has the product 1.
IoObject *sequence_product(IoObject *self, IoObject *, IoObject *) {
    UArray *u = UA(self);
    double s = 1;
    for (size_t i = 0; i < itemCount(u); i++) s *= itemAt(u, i);
    return num(vmOf(self), s);
}

// Starts from the first item rather than from 0, so a sequence of only negative items still gives
// its real maximum. An empty sequence has no first item and gives 0.
template <bool Max>
IoObject *sequence_extreme(IoObject *self, IoObject *, IoObject *) {
    UArray *u = UA(self);
    size_t n = itemCount(u);
    if (!n) return num(vmOf(self), 0);
    double r = itemAt(u, 0);
    for (size_t i = 1; i < n; i++) r = Max ? std::max(r, itemAt(u, i)) : std::min(r, itemAt(u, i));
    return num(vmOf(self), r);
}

IoObject *sequence_mean(IoObject *self, IoObject *, IoObject *) {
    UArray *u = UA(self);
    double s = 0;
    for (size_t i = 0; i < itemCount(u); i++) s += itemAt(u, i);
    // The divisor is the item count as a double, so an empty sequence computes 0 / 0 and gives
    // NaN.
    return num(vmOf(self), s / double(itemCount(u)));
}

// Shares sumOfSquares with normalize, so squares of small integer items wrap here too.
IoObject *sequence_meanSquare(IoObject *self, IoObject *, IoObject *) {
    UArray *u = UA(self);
    return num(vmOf(self), sumOfSquares(u) / double(itemCount(u)));
}

IoObject *sequence_isZero(IoObject *self, IoObject *, IoObject *) {
    UArray *u = UA(self);
    for (size_t i = 0; i < itemCount(u); i++)
        if (itemAt(u, i) != 0) return vmOf(self)->ioFalse;
    return vmOf(self)->ioTrue;
}

IoObject *sequence_dotProduct(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argSeq(vm, m, locals, 0);
    UArray *a = UA(self), *b = UA(o);
    double s = 0;
    // Items past the shorter length are ignored: [1, 2, 3] with [4, 5] gives 4 + 10 = 14.
    for (size_t i = 0; i < std::min(itemCount(a), itemCount(b)); i++) s += itemAt(a, i) * itemAt(b, i);
    return num(vm, s);
}

// Euclidean distance, for two float sequences of equal length: [0, 0] and [3, 4] give 5. Integer
// item types or unequal lengths give 0 rather than an error.
IoObject *sequence_distanceTo(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argSeq(vm, m, locals, 0);
    UArray *a = UA(self), *b = UA(o);
    if (!isFloatType(a->itemType) || !isFloatType(b->itemType) || itemCount(a) != itemCount(b)) return num(vm, 0);
    double s = 0;
    for (size_t i = 0; i < itemCount(a); i++) s += (itemAt(a, i) - itemAt(b, i)) * (itemAt(a, i) - itemAt(b, i));
    return num(vm, std::sqrt(s));
}

// ---- bits and bytes ----

IoObject *sequence_byteAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double i = argNum(vm, m, locals, 0);
    UArray *u = UA(self);
    // Indexes bytes, not items, so on a sequence of 4-byte items index 4 is the first byte of the
    // second item. Out-of-range and NaN indexes fail the test and give 0 before the cast to
    // size_t.
    return num(vm, i >= 0 && i < double(u->size) ? u->bytes[size_t(i)] : 0);
}

IoObject *sequence_bitAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double i = argNum(vm, m, locals, 0);
    UArray *u = UA(self);
    // The condition is written as a negated range so that NaN, for which both comparisons are
    // false, is caught here too.
    if (!(i >= 0 && i < double(u->size) * 8)) return num(vm, 0);
    size_t k = size_t(i);
    // Bits are numbered from the lowest bit of each byte: index 10 is bit 2 of byte 1.
    return num(vm, (u->bytes[k / 8] >> (k % 8)) & 1);
}

IoObject *sequence_bitCount(IoObject *self, IoObject *, IoObject *) {
    UArray *u = UA(self);
    double n = 0;
    for (size_t i = 0; i < u->size; i++) n += __builtin_popcount(u->bytes[i]);
    return num(vmOf(self), n);
}

// Op is 0 for and, 1 for or, and anything else for xor. It works on raw bytes whatever the item
// type, and bytes of self past the end of the argument stay as they are.
template <int Op>
IoObject *sequence_bitwise(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argSeq(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    std::string other(reinterpret_cast<char *>(UA(o)->bytes), UA(o)->size);
    UArray *u = UA(self);
    for (size_t i = 0; i < std::min(u->size, other.size()); i++) {
        uint8_t b = uint8_t(other[i]);
        u->bytes[i] = Op == 0 ? u->bytes[i] & b : Op == 1 ? u->bytes[i] | b : u->bytes[i] ^ b;
    }
    uaTouched(u);
    return self;
}

IoObject *sequence_bitwiseNot(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    UArray *u = UA(self);
    for (size_t i = 0; i < u->size; i++) u->bytes[i] = uint8_t(~u->bytes[i]);
    uaTouched(u);
    return self;
}

IoObject *sequence_asBinaryNumber(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    UArray *u = UA(self);
    // At least 8 bytes must exist for the copy below; any further ones are ignored.
    if (u->size < 8) raise(vm, m, "requested first 8 bytes, but Sequence only contians %zu bytes", u->size);
    double d;
    // The bytes are taken in the host's order; memcpy avoids any demand on their alignment.
    std::memcpy(&d, u->bytes, 8);
    return num(vm, d);
}

// The byte length alone selects the width, and other lengths raise. Signed reinterprets the same
// bits: the single byte 0xFF gives -1 when signed and 255 when not.
template <bool Signed>
IoObject *sequence_asBinaryInteger(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    UArray *u = UA(self);
    switch (u->size) {
    case 1: return num(vm, Signed ? double(int8_t(u->bytes[0])) : u->bytes[0]);
    case 2: { uint16_t v; std::memcpy(&v, u->bytes, 2); return num(vm, Signed ? double(int16_t(v)) : v); }
    case 4: { uint32_t v; std::memcpy(&v, u->bytes, 4); return num(vm, Signed ? double(int32_t(v)) : v); }
    default: raise(vm, m, "Sequence is %zu bytes but only conversion of 1, 2, or 4 bytes is supported", u->size);
    }
}

// ---- packing ----

// Machine type of a pack code, or 0.
struct Code {
    char kind;  // 'i' integer, 'f' float, 'c' character, 's' string
    // Bytes per value; 0 for 's', whose length comes from the repeat count or the data.
    size_t size;
    // Matters only when getValue widens an integer; putValue writes the same bits either way.
    bool isSigned;
};

// Sizes are fixed here and do not follow the platform's C types: 'l' is 8 bytes, 'f' is 4 and 'F'
// is 8. For an unknown character out is left unchanged.
bool codeOf(char c, Code &out) {
    switch (c) {
    case 'b': out = {'i', 1, true}; return true;
    case 'B': out = {'i', 1, false}; return true;
    case 'c': case 'C': out = {'c', 1, false}; return true;
    case 'h': out = {'i', 2, true}; return true;
    case 'H': out = {'i', 2, false}; return true;
    case 'i': out = {'i', 4, true}; return true;
    case 'I': out = {'i', 4, false}; return true;
    case 'l': out = {'i', 8, true}; return true;
    case 'L': out = {'i', 8, false}; return true;
    case 'f': out = {'f', 4, true}; return true;
    case 'F': out = {'f', 8, true}; return true;
    case 's': out = {'s', 0, false}; return true;
    }
    return false;
}

// A pack format read code by code: a leading '*' means big-endian, and each
// known code may follow a repeat count.
struct PackFormat {
    std::string text;
    size_t i = 0;
    bool big = false;
    explicit PackFormat(std::string f) : text(std::move(f)) {
        big = !text.empty() && text[0] == '*';
        // Reading starts after the '*'. One found later is just an unknown character to next.
        i = big ? 1 : 0;
    }
    // The next known code with its count; false at the end.
    bool next(Code &c, size_t &count, bool &counted) {
        while (i < text.size()) {
            // Reset on each pass, so a count in front of an unknown code is dropped with it:
            // "3x2h" yields only 'h' with count 2.
            count = 0;
            // Tells "h" from "0h": both leave count at 0, but the first means one value and the
            // second none.
            counted = false;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                // The cap keeps a long run of digits from overflowing count.
                count = std::min<size_t>(count * 10 + size_t(text[i++] - '0'), 1u << 30);
                counted = true;
            }
            if (i >= text.size()) return false;
            if (codeOf(text[i++], c)) return true;
        }
        return false;
    }
};

void putValue(std::string &out, const Code &c, double d, bool big) {
    uint8_t buf[8];
    if (c.kind == 'f') {
        if (c.size == 4) { float f = float(d); std::memcpy(buf, &f, 4); }
        else std::memcpy(buf, &d, 8);
    } else {
        // Converting NaN or an out-of-range double to int64_t is undefined, so these become 0 or
        // the nearest limit first. Narrower codes then keep only the low bytes: 300 packed as 'B'
        // is stored as 44.
        int64_t v = std::isnan(d) ? 0 : d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : int64_t(d);
        std::memcpy(buf, &v, 8);  // little-endian host
    }
    // Only the first c.size bytes belong to the value. For 'H', 258 is held as 02 01 and goes out
    // as 01 02.
    if (big) std::reverse(buf, buf + c.size);
    out.append(reinterpret_cast<char *>(buf), c.size);
}

// Reads exactly c.size bytes from p, so callers must supply that many. The rest of buf stays zero,
// which lets a narrow integer be read as a 64-bit one.
double getValue(const uint8_t *p, const Code &c, bool big) {
    uint8_t buf[8] = {};
    std::memcpy(buf, p, c.size);
    if (big) std::reverse(buf, buf + c.size);
    if (c.kind == 'f') {
        if (c.size == 4) { float f; std::memcpy(&f, buf, 4); return f; }
        double d; std::memcpy(&d, buf, 8); return d;
    }
    uint64_t v;
    std::memcpy(&v, buf, 8);
    // Extends the sign bit upward: 'h' with bytes FF FF reads as 65535, bit 15 is set, and filling
    // the bits above it gives -1. The size test comes first because shifting by 64 would be
    // undefined.
    if (c.isSigned && c.size < 8 && (v >> (c.size * 8 - 1)) & 1) v |= ~uint64_t(0) << (c.size * 8);
    return c.isSigned ? double(int64_t(v)) : double(v);
}

// Takes arguments from index 1 on as the format codes ask for them. It ends when either runs out,
// so surplus codes and surplus arguments are both ignored.
IoObject *sequence_pack(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    PackFormat format{std::string(sv(argSeq(vm, m, locals, 0)))};
    bool big = format.big;
    std::string out;
    int arg = 1;
    size_t count;
    bool counted;
    Code c;
    while (arg < argCount(m) && format.next(c, count, counted)) {
        if (c.kind == 's') {
            std::string s(sv(argSeq(vm, m, locals, arg++)));
            // For 's' the count is a field width, not a repetition: one argument is cut or
            // zero-padded to it, so "5s" with "abc" writes abc and two zero bytes. Without a count
            // the text is written as it is, with no terminator.
            if (counted) {
                // Comes before the resize, since a format may ask for up to 1 << 30 bytes.
                guardSize(vm, m, double(count));
                s.resize(count, '\0');
            }
            out += s;
            continue;
        }
        // A repeat count larger than the arguments left just ends early.
        for (size_t k = 0; k < (counted ? count : 1) && arg < argCount(m); k++) {
            if (c.kind == 'c') {
                std::string s(sv(argSeq(vm, m, locals, arg++)));
                // Each 'c' writes exactly one byte: the first of its string, or a zero byte for an
                // empty one.
                out += s.empty() ? '\0' : s[0];
            } else {
                putValue(out, c, argNum(vm, m, locals, arg++), big);
            }
        }
    }
    IoObject *r = newSeq(vm, "", false);
    uaAppend(UA(r), out.data(), out.size());
    // The packed bytes are not text, so the result is marked as numbers.
    UA(r)->encoding = CENCODING_NUMBER;
    return r;
}

IoObject *sequence_unpack(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double start = 0;
    int fi = 0;
    // With two or more arguments the first is the start offset in bytes and the second the format;
    // a single argument is the format.
    if (argCount(m) > 1) {
        start = argNum(vm, m, locals, 0);
        fi = 1;
    }
    PackFormat format{std::string(sv(argSeq(vm, m, locals, fi)))};
    bool big = format.big;
    std::string bytes(rawBytes(self));
    // Clamps the offset to the data. A negative or NaN start reads from 0, and one past the end
    // yields an empty list.
    size_t pos = start > 0 ? size_t(std::min(start, double(bytes.size()))) : 0;
    IoObject *l = retain(vm, newList(vm));
    size_t count;
    bool counted;
    Code c;
    while (pos < bytes.size() && format.next(c, count, counted)) {
        if (c.kind == 's') {
            // A counted string takes that many bytes, cut at the end of the data. An uncounted one
            // runs to the next zero byte, or to the end if there is none.
            size_t end = counted ? std::min(bytes.size(), pos + count) : bytes.find('\0', pos);
            if (end == std::string::npos) end = bytes.size();
            LIST(l)->push_back(newSeq(vm, std::string_view(bytes).substr(pos, end - pos), true));
            // Steps over the zero byte that ended an uncounted string, so it is not read as the
            // next value.
            pos = counted ? end : std::min(bytes.size(), end + 1);
            continue;
        }
        // Characters come back as numbers from 0 to 255, not as strings.
        if (c.kind == 'c') c = {'i', 1, false};
        for (size_t k = 0; k < (counted ? count : 1) && pos < bytes.size(); k++) {
            uint8_t buf[8] = {};
            // The last value may be cut short; its missing bytes count as zero. A lone byte 05
            // read as 'H' gives 5, or 1280 with '*', where it is the high byte.
            std::memcpy(buf, bytes.data() + pos, std::min(c.size, bytes.size() - pos));
            LIST(l)->push_back(num(vm, getValue(buf, c, big)));
            // May move past the end after a cut value, so both loops test pos before reading
            // again.
            pos += c.size;
        }
    }
    return l;
}

// The order must match the values of CTYPE, because structType casts the index found here straight
// to one. The loop bound there must follow the length of this list.
const char *structTypes[] = {"uint8", "uint16", "uint32", "uint64", "int8", "int16", "int32", "int64", "float32", "float64"};

bool structType(std::string_view name, CTYPE &t) {
    for (int i = 0; i < 10; i++)
        if (name == structTypes[i]) {
            t = CTYPE(i);
            return true;
        }
    return false;
}

// Takes a flat list of type name and value pairs and appends each value in its machine type, with
// no padding between: a uint8 and a uint32 take 5 bytes.
IoObject *sequence_withStruct(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *l = argList(vm, m, locals, 0);
    std::vector<IoObject *> items = *LIST(l);
    if (items.size() % 2) raiseAssertion(vm, m, "members list must be even number");
    IoObject *r = retain(vm, newSeq(vm, "", false));
    for (size_t i = 0; i < items.size(); i += 2) {
        if (!isSeq(vm, items[i])) raiseAssertion(vm, m, "memberTypes must be strings");
        if (!isNum(vm, items[i + 1])) raiseAssertion(vm, m, "memberValues must be strings");
        CTYPE t;
        // An unknown type name ends the packing without an error; members already appended are
        // kept.
        if (!structType(sv(items[i]), t)) break;
        // A one-item array over a local buffer, so setItem does the conversion to the member's
        // type.
        UArray cell{};
        uint8_t buf[8];
        cell.bytes = buf;
        cell.itemType = t;
        setItem(&cell, 0, NUM(items[i + 1]));
        uaAppend(UA(r), buf, itemSizeOf(t));
    }
    return r;
}

// Reads the layout withStruct writes, but its list pairs each type with a slot name instead of a
// value. The values become slots of a new object.
IoObject *sequence_asStruct(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *l = argList(vm, m, locals, 0);
    std::vector<IoObject *> items = *LIST(l);
    IoObject *o = retain(vm, newObject(vm, vm->objectProto));
    size_t pos = 0;
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        CTYPE t;
        // A malformed pair or unknown type stops the reading, and the slots set so far remain. A
        // single item left at the end of the list is never looked at.
        if (!isSeq(vm, items[i]) || !isSeq(vm, items[i + 1]) || !structType(sv(items[i]), t)) break;
        UArray *u = UA(self);
        // Ends at the first member that does not fit whole, so no read goes past the sequence's
        // bytes.
        if (pos + itemSizeOf(t) > u->size) break;
        UArray cell{};
        cell.bytes = u->bytes + pos;
        cell.itemType = t;
        slotSet(o, toSymbol(vm, items[i + 1]), num(vm, itemAt(&cell, 0)));
        pos += itemSizeOf(t);
    }
    return o;
}

}  // namespace

void initVector(Vm *vm) {
    // Names differing only in case are different operations: "Max" and "Min" change self item by
    // item against another sequence, while "max" and "min" return one number.
    addMethods(vm->sequenceProto, {
        {"*", T<sequence_arith<mul>>},
        {"*=", T<sequence_arithInPlace<mul>>},
        {"+", T<sequence_arith<add>>},
        {"+=", T<sequence_arithInPlace<add>>},
        {"-", T<sequence_arith<sub>>},
        {"-=", T<sequence_arithInPlace<sub>>},
        {"/", T<sequence_arith<divide>>},
        {"/=", T<sequence_arithInPlace<divide>>},
        {"Max", T<sequence_pairwise<dmax>>},
        {"Min", T<sequence_pairwise<dmin>>},
        {"abs", T<sequence_map<fabs_>>},
        {"acos", T<sequence_map<acos_>>},
        {"asBinaryNumber", T<sequence_asBinaryNumber>},
        {"asBinarySignedInteger", T<sequence_asBinaryInteger<true>>},
        {"asBinaryUnsignedInteger", T<sequence_asBinaryInteger<false>>},
        {"asStruct", T<sequence_asStruct>},
        {"asin", T<sequence_map<asin_>>},
        {"atan", T<sequence_map<atan_>>},
        {"bitAt", T<sequence_bitAt>},
        {"bitCount", T<sequence_bitCount>},
        {"bitwiseAnd", T<sequence_bitwise<0>>},
        {"bitwiseNot", T<sequence_bitwiseNot>},
        {"bitwiseOr", T<sequence_bitwise<1>>},
        {"bitwiseXor", T<sequence_bitwise<2>>},
        {"byteAt", T<sequence_byteAt>},
        {"ceil", T<sequence_map<ceil_>>},
        {"cos", T<sequence_map<cos_>>},
        {"cosh", T<sequence_map<cosh_>>},
        {"distanceTo", T<sequence_distanceTo>},
        {"dotProduct", T<sequence_dotProduct>},
        {"floor", T<sequence_map<floor_>>},
        {"isZero", T<sequence_isZero>},
        {"log", T<sequence_map<log_>>},
        {"log10", T<sequence_map<log10_>>},
        {"logicalOr", T<sequence_pairwise<lor>>},
        {"max", T<sequence_extreme<true>>},
        {"mean", T<sequence_mean>},
        {"meanSquare", T<sequence_meanSquare>},
        {"min", T<sequence_extreme<false>>},
        {"negate", T<sequence_negate>},
        {"normalize", T<sequence_normalize>},
        {"pack", T<sequence_pack>},
        {"product", T<sequence_product>},
        {"rangeFill", T<sequence_rangeFill>},
        {"setItemsToDouble", T<sequence_setItemsTo<false>>},
        {"setItemsToLong", T<sequence_setItemsTo<true>>},
        {"sin", T<sequence_map<sin_>>},
        {"sinh", T<sequence_map<sinh_>>},
        {"sqrt", T<sequence_map<sqrt_>>},
        {"square", T<sequence_map<square_>>},
        {"sum", T<sequence_sum>},
        {"tan", T<sequence_map<tan_>>},
        {"tanh", T<sequence_map<tanh_>>},
        {"unpack", T<sequence_unpack>},
        {"withStruct", T<sequence_withStruct>},
        {"zero", T<sequence_map<zero_>>},
    });
}

}  // namespace iovm
