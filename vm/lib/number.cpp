// Number: the methods of IEEE doubles (values.cpp makes them).
#include "native.hpp"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace iovm {

namespace {

// Reads the double with no type check. For receivers the typed wrapper T has checked the tag; an
// argument must pass isNum, or come through numArg, before it is read this way.
double N(IoObject *o) { return NUM(o); }

using Unary = double (*)(double);
using Binary = double (*)(double, double);

// Makes a method out of a plain C function at compile time. The parameter type Unary also picks
// the double overload of names such as std::acos, which have several.
template <Unary F>
IoObject *unary(IoObject *self, IoObject *, IoObject *) {
    return num(vmOf(self), F(N(self)));
}

// The two-operand form of unary: the receiver is the left operand and the first argument, read as
// a number by argNum, the right one.
template <Binary F>
IoObject *binary(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return num(vm, F(N(self), argNum(vm, m, locals, 0)));
}

// Argument i, which must be a Number, as the object itself.
IoObject *numArg(Vm *vm, IoObject *m, IoObject *locals, int i) {
    // The object is handed back, not its double, because max and min return one of the two objects
    // themselves.
    IoObject *v = argAt(vm, m, locals, i);
    if (!isNum(vm, v)) argTypeError(vm, m, i, "Number", v);
    return v;
}

// 0/0 as the hardware makes it: the sign bit set, printed -nan.
const double kNan = -std::numeric_limits<double>::quiet_NaN();

double power(double a, double b) { return std::pow(a, b); }
double atan2Of(double a, double b) { return std::atan2(a, b); }
double negate(double a) { return -a; }
double square(double a) { return a * a; }
double cube(double a) { return a * a * a; }
// A quotient of two rounded logarithms, so the last digit may differ from what std::log2 gives.
double log2Of(double a) { return std::log(a) / std::log(2.0); }
// Both zeros give 1. Everything else gives 0, NaN included, since NaN != 0 is true.
double toggle(double a) { return a != 0 ? 0 : 1; }
// Halves go up, toward positive infinity: 2.5 gives 3 and -2.5 gives -2. The round method uses
// std::round, which takes -2.5 to -3.
double roundDown(double a) { return std::floor(a + 0.5); }
// ln of a negative is a NaN with the sign bit clear
double lnOf(double a) { return a < 0 ? std::numeric_limits<double>::quiet_NaN() : std::log(a); }

// Truncation toward zero to 64 bits; out of range and NaN give INT64_MIN, as
// the hardware conversion does.
int64_t I(double d) {
    // The negated test lets NaN fall into this branch. In double arithmetic -2^63 - 1 rounds back
    // to -2^63, so -2^63 itself returns here too, with the same value the cast would give.
    if (!(d > -9223372036854775808.0 - 1 && d < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(d);
}
// Both operands lose their fraction first, so 6.9 and 3.2 are combined as 6 and 3 and give 2. The
// result goes back to a double, which holds every integer exactly only up to 2^53 in magnitude.
double bitAnd(double a, double b) { return double(I(a) & I(b)); }
double bitOr(double a, double b) { return double(I(a) | I(b)); }
double bitXor(double a, double b) { return double(I(a) ^ I(b)); }
// Counts outside 0..63 shift every bit out; a negative count shifts nothing.
double shiftLeft(double a, double b) {
    int64_t s = I(b);
    if (s < 0) s = 0;
    // Shifting by 64 or more is undefined in C++, hence the separate case. The shift is done
    // unsigned so that bits may move into the sign position: 1 shifted by 63 comes out as -2^63.
    return s > 63 ? 0 : double(int64_t(uint64_t(I(a)) << s));
}
// The sign is kept: -8 shifted by 1 gives -4. A count above 63 leaves only copies of the sign bit,
// which is -1 for a negative value and 0 otherwise.
double shiftRight(double a, double b) {
    int64_t v = I(a), s = I(b);
    if (s < 0) s = 0;
    return double(s > 63 ? (v < 0 ? -1 : 0) : v >> s);
}

// With an argument the result is the quotient of two natural logarithms, so 8 log(2) is ln 8 / ln
// 2. Only the form without an argument goes through lnOf and its choice of NaN.
IoObject *number_log(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) > 0) {
        double base = argNum(vm, m, locals, 0);
        return num(vm, std::log(N(self)) / std::log(base));
    }
    return num(vm, lnOf(N(self)));
}

IoObject *number_compare(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = compareArg(vm, m, locals);
    // Anything that is not a Number gives -1, whatever its value.
    if (!isNum(vm, o)) return num(vm, -1);
    // NaN is neither less nor greater than anything, so a comparison with it ends at 0.
    return num(vm, N(self) < N(o) ? -1 : N(self) > N(o) ? 1 : 0);
}

// C's "%*.*f" without a length limit: digits past the exact binary expansion
// of a double are zeros.
std::string fixedFormat(Vm *vm, IoObject *m, double d, double width, double decimals) {
    constexpr double kExact = 1100;
    // The size is checked before anything is built. The 320 leaves room for the sign, the point
    // and the at most 309 integer digits of a double.
    guardSize(vm, m, std::max(width, decimals + 320));
    // A double has at most 1074 digits after the point, so 1100 shows it exactly, and the capped
    // value also fits the int that snprintf takes as precision.
    int shown = int(std::min(decimals, kExact));
    // The first call has no buffer and only measures. The second writes the text, with its closing
    // null going where std::string keeps its own.
    int n = std::snprintf(nullptr, 0, "%.*f", shown, d);
    std::string out(size_t(n), '\0');
    std::snprintf(out.data(), out.size() + 1, "%.*f", shown, d);
    // With 1105 decimals, 1100 are printed and 5 zeros are added here. The finite test keeps zeros
    // from being added to "inf" or "nan".
    if (decimals > kExact && std::isfinite(d)) out.append(size_t(decimals - kExact), '0');
    // Padding comes last, when the full length is known: 3.14159 with width 8 and 2 decimals is
    // "3.14" with four spaces before it.
    if (double(out.size()) < width) out.insert(0, size_t(width) - out.size(), ' ');
    return out;
}

IoObject *number_asString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) > 0) {
        // Sign and fraction of both settings are ignored, so asString(-8, 2.7) means width 8 and 2
        // decimals. If only the width is given, 6 decimals are used, as C does for %f.
        double width = std::trunc(std::fabs(argNum(vm, m, locals, 0)));
        double decimals = argCount(m) > 1 ? std::trunc(std::fabs(argNum(vm, m, locals, 1))) : 6;
        return newSeq(vm, fixedFormat(vm, m, N(self), width, decimals), false);
    }
    return newSeq(vm, formatNumber(N(self)), false);
}

IoObject *number_asSimpleString(IoObject *self, IoObject *, IoObject *) {
    return newSeq(vmOf(self), formatNumber(N(self)), true);
}

// Text that reads back as the same double.
IoObject *number_serializedText(IoObject *self, IoObject *, IoObject *) {
    double d = N(self);
    char buf[64];
    // NaN and the infinities are written as divisions that produce them.
    if (std::isnan(d)) return newSeq(vmOf(self), "(0 / 0)", true);
    if (std::isinf(d)) return newSeq(vmOf(self), d > 0 ? "(1 / 0)" : "(-1 / 0)", true);
    // Whole numbers below 1e17 are written out in full, without an exponent; a sign and 17 digits
    // fit easily in buf.
    if (d == std::trunc(d) && std::fabs(d) < 1e17) {
        std::snprintf(buf, sizeof buf, "%.0f", d);
    } else {
        // Takes the first precision that reads back equal. 0.1 already does with 15 digits, while
        // 0.1 + 0.2 needs 17 and becomes 0.30000000000000004. Seventeen significant digits are
        // enough for any double, so the loop leaves a correct text in buf.
        for (int digits = 15; digits <= 17; digits++) {
            std::snprintf(buf, sizeof buf, "%.*g", digits, d);
            if (std::strtod(buf, nullptr) == d) break;
        }
    }
    return newSeq(vmOf(self), buf, true);
}

IoObject *number_asNumber(IoObject *self, IoObject *, IoObject *) { return self; }

// Only a value below zero makes a new number; others, including NaN and negative zero, are
// returned as the same object.
IoObject *number_abs(IoObject *self, IoObject *, IoObject *) { return N(self) < 0 ? num(vmOf(self), -N(self)) : self; }

// The larger (smaller) of the two as that very object: the receiver only when
// strictly larger (smaller).
IoObject *number_max(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *o = numArg(vmOf(self), m, locals, 0);
    // A comparison with NaN is false, so if either side is NaN the argument is returned, as it is
    // for equal values. number_min behaves the same way.
    return N(self) > N(o) ? self : o;
}

IoObject *number_min(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *o = numArg(vmOf(self), m, locals, 0);
    return N(self) < N(o) ? self : o;
}

IoObject *number_asCharacter(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    double d = N(self);
    // Nil for whatever is not a whole code point from 0 to 0x10FFFF, the end of Unicode. NaN fails
    // the negated range test, so the cast below sees only values that fit.
    if (!(d >= 0 && d <= 0x10FFFF) || d != std::trunc(d)) return nil(vm);
    // One byte up to 255, then the narrowest fixed width.
    std::vector<uint32_t> cp{uint32_t(d)};
    IoObject *r = newSeq(vm, "", false);
    storeText(UA(r), cp, cp[0] < 0x100 ? CENCODING_ASCII : narrowestEncoding(cp));
    return r;
}

// Parity of the exact integer part.
IoObject *number_isEven(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), std::fmod(std::trunc(N(self)), 2) == 0); }
// fmod keeps the sign of its first operand, so -3 leaves -1 and needs the fabs. An infinity leaves
// NaN, which makes it neither odd nor even.
IoObject *number_isOdd(IoObject *self, IoObject *, IoObject *) {
    return boolean(vmOf(self), std::fabs(std::fmod(std::trunc(N(self)), 2)) == 1);
}
IoObject *number_isNan(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), std::isnan(N(self))); }

// C-locale character classes of the receiver truncated to an int: only ASCII
// codes can answer true.
template <int (*F)(int)>
IoObject *charClass(IoObject *self, IoObject *, IoObject *) {
    double t = std::trunc(N(self));
    // The range is tested before F is called, because the cctype functions are defined only for
    // unsigned char values and EOF. NaN fails the test and answers false.
    return boolean(vmOf(self), t >= 0 && t <= 127 && F(int(t)) != 0);
}

// Maps ASCII letters; other values come back as integers, those beyond the
// int range unchanged.
template <int (*F)(int)>
IoObject *charCase(IoObject *self, IoObject *, IoObject *) {
    double t = std::trunc(N(self));
    // The negated test sends NaN back unchanged along with values too large for an int.
    if (!(t >= INT_MIN && t <= INT_MAX)) return self;
    // The fraction is gone even where no letter is mapped: 97.9 asUppercase gives 65, and 300.5
    // gives 300.
    return num(vmOf(self), t >= 0 && t <= 127 ? F(int(t)) : t);
}

// Unlike isAlphaNumeric, which truncates first, this demands a whole number: 65 is true here and
// 65.5 is false.
IoObject *number_isInASequenceSet(IoObject *self, IoObject *, IoObject *) {
    double d = N(self);
    return boolean(vmOf(self), d >= 0 && d <= 127 && d == std::trunc(d) && std::isalnum(int(d)));
}

IoObject *number_between(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double a = argNum(vm, m, locals, 0), b = argNum(vm, m, locals, 1), v = N(self);
    // Both ends are included and the bounds may come in either order, so 5 between(10, 1) is true.
    return boolean(vm, (v >= a && v <= b) || (v >= b && v <= a));
}

// Raised to low first, then lowered to high.
IoObject *number_clip(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double lo = argNum(vm, m, locals, 0), hi = argNum(vm, m, locals, 1);
    double v = N(self);
    if (v < lo) v = lo;
    // If the bounds are crossed, high wins: 5 clip(10, 3) is raised to 10 and then lowered to 3.
    // NaN passes both tests and comes back as NaN.
    if (v > hi) v = hi;
    return num(vm, v);
}

IoObject *number_repeat(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int n = argCount(m);
    if (n == 0) raise(vm, m, "[Number repeat] requires 1 arguments\n");
    // With two or more arguments the first only supplies a name for the counter slot and is not
    // evaluated. The body is the last argument.
    IoObject *counter = n > 1 ? MSG(MSG(m)->args[0])->name : nullptr;
    // This is the result if the body never runs, as for a zero, negative or NaN receiver. A
    // fractional count rounds up in effect: 2.5 runs for 0, 1 and 2.
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    if (counter) retain(vm, counter);  // the body may replace the message naming it
    double times = N(self);
    // counts past 2^53 no longer advance: the loop ends there
    for (double i = 0; i < times && i + 1 != i; i++) {
        rs.reset();
        // The slot is written from i before each pass, so a body that assigns to its counter does
        // not change how often the loop runs.
        if (counter) slotSet(locals, counter, num(vm, i));
        result = argAt(vm, m, locals, n - 1);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

// NaN for negatives and NaN; past 170 the product is inf, so the loop never
// runs beyond that.
IoObject *number_factorial(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    double n = std::trunc(N(self));
    if (!(n >= 0)) return num(vm, NAN);
    if (n > 170) return num(vm, INFINITY);
    double r = 1;
    // For 0 and 1 the loop does not run and the result stays 1. The fraction is already gone, so
    // 5.9 gives 120.
    for (double i = 2; i <= n; i++) r *= i;
    return num(vm, r);
}

// Digits of a number held as 32-bit limbs (least significant first), in base
// 2..36: exact at any size.
std::string limbDigits(std::vector<uint32_t> limbs, int base) {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    if (limbs.empty()) return "0";
    std::string s;
    // Each pass divides the whole number by the base and yields its lowest remaining digit. 255 in
    // base 16 leaves 15 with remainder 15, then 0 with remainder 15, which gives "ff".
    while (!limbs.empty()) {
        uint64_t rem = 0;
        for (size_t k = limbs.size(); k-- > 0;) {
            // Long division from the top limb down, with the remainder carried into the high half.
            // As rem is less than base, the quotient fits in 32 bits.
            uint64_t cur = (rem << 32) | limbs[k];
            limbs[k] = uint32_t(cur / uint64_t(base));
            rem = cur % uint64_t(base);
        }
        s += char(rem < 10 ? '0' + rem : 'a' + rem - 10);
        while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    }
    // The digits were produced lowest first, so they are reversed here.
    return std::string(s.rbegin(), s.rend());
}

std::string digitsOf(uint64_t v, int base) { return limbDigits({uint32_t(v), uint32_t(v >> 32)}, base); }

// Digits of a non-negative whole double.
std::string digitsOf(double v, int base) {
    if (!(v >= 1)) return "0";
    // A whole double below 2^64 converts exactly, so the limb arithmetic below is needed only from
    // there up.
    if (v < 18446744073709551616.0) return digitsOf(uint64_t(v), base);
    int exp;
    double mant = std::frexp(v, &exp);  // v = mant * 2^exp, 0.5 <= mant < 1
    // Scaling by 2^53 makes the mantissa a whole number without losing a bit. For 2^64, mant is
    // 0.5 and exp is 65, so bits is 2^52 and shift is 12.
    unsigned __int128 bits = uint64_t(std::ldexp(mant, 53));
    int shift = exp - 53;  // positive here
    std::vector<uint32_t> limbs(size_t(shift / 32) + 3, 0);
    // The shift is split: shift / 32 whole limbs stay zero and the remainder is applied here. At
    // most 53 + 31 = 84 bits result, which fit in the three limbs written below. For 2^64 these
    // are 0, 0 and 1.
    bits <<= shift % 32;
    for (size_t k = 0; k < 3; k++) limbs[size_t(shift / 32) + k] = uint32_t(bits >> (32 * k));
    return limbDigits(std::move(limbs), base);
}

// Digits one byte needs in this base (8 in base 2, 2 in base 16).
size_t digitsPerByte(int base) {
    size_t k = 1;
    // Counts until base^k reaches 256. In base 10 p runs through 10, 100 and 1000, which gives 3
    // digits, enough for 255.
    for (double p = base; p < 256; p *= base) k++;
    return k;
}

std::string padToBytes(std::string s, int base) {
    size_t group = digitsPerByte(base);
    size_t sign = !s.empty() && s[0] == '-';
    size_t len = s.size() - sign;
    // Rounds the digit count up to a whole number of groups. The minus is not counted and stays in
    // front: "-f" in base 16 becomes "-0f".
    size_t want = (len + group - 1) / group * group;
    s.insert(sign, want - len, '0');
    return s;
}

// The integer part in base 2..36, with a leading minus for negatives.
std::string baseText(double d, int base) {
    double t = std::trunc(d);
    std::string s = digitsOf(std::fabs(t), base);
    return t < 0 ? "-" + s : s;
}

int argBase(Vm *vm, IoObject *m, IoObject *locals) {
    double b = argNum(vm, m, locals, 0);
    // The range is tested before the cast and NaN fails it. A fraction within the range is
    // dropped, so 16.9 means base 16, but 36.5 is refused.
    if (!(b >= 2 && b <= 36)) raise(vm, m, "conversion to base %s not supported", formatNumber(b).c_str());
    return int(b);
}

// Whole-byte digits; negatives as their 64-bit two's complement.
template <int Base>
IoObject *wholeBytes(IoObject *self, IoObject *, IoObject *) {
    double d = N(self);
    // Negatives are limited to 64 bits, so -1 asHex is sixteen f digits, while non-negative values
    // are exact at any size. 5 asBinary is padded to 00000101.
    std::string s = d < 0 ? digitsOf(uint64_t(I(d)), Base) : digitsOf(std::trunc(d), Base);
    return newSeq(vmOf(self), padToBytes(s, Base), false);
}

IoObject *number_toBase(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return newSeq(vm, baseText(N(self), argBase(vm, m, locals)), false);
}

// Negatives keep their minus sign here, unlike in asHex and its relatives: -1 in base 16 gives
// "-01".
IoObject *number_toBaseWholeBytes(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int base = argBase(vm, m, locals);
    return newSeq(vm, padToBytes(baseText(N(self), base), base), true);
}

// The length is passed along, so zero bytes within the data do not end it. The item type and
// encoding are then set so that the content counts as single bytes.
IoObject *byteSeq(Vm *vm, const void *bytes, size_t n) {
    IoObject *s = newSeq(vm, std::string_view(static_cast<const char *>(bytes), n), false);
    UA(s)->itemType = CTYPE_uint8_t;
    UA(s)->encoding = CENCODING_ASCII;
    return s;
}

// The first byteCount (0..8, default 8) bytes of the double in host order.
IoObject *number_asBuffer(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *a = argAt(vm, m, locals, 0);
    double n = 8;
    if (a != nil(vm)) {
        if (!isNum(vm, a)) argTypeError(vm, m, 0, "Number", a);
        // The count is clamped to the size of a double: -2 gives an empty buffer, 3.7 gives 3
        // bytes and 20 gives 8.
        n = N(a) < 0 ? 0 : N(a) > 8 ? 8 : std::trunc(N(a));
    }
    double d = N(self);
    return byteSeq(vm, &d, size_t(n));
}

// 32 bits of the integer part, wrapped modulo 2^32, in host order.
IoObject *number_asUint32Buffer(IoObject *self, IoObject *, IoObject *) {
    double t = std::fmod(std::trunc(N(self)), 4294967296.0);
    // fmod of an infinity is NaN, which may not be cast to an integer, so it is stored as 0 like
    // NaN itself.
    if (std::isnan(t)) t = 0;
    // fmod keeps the sign, so a negative remainder is moved into range by adding 2^32: -1 becomes
    // 4294967295.
    if (t < 0) t += 4294967296.0;
    uint32_t v = uint32_t(t);
    return byteSeq(vmOf(self), &v, 4);
}

IoObject *number_at(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double i = std::trunc(argNum(vm, m, locals, 0));
    if (!(i >= 0 && i <= 63)) raiseAssertion(vm, m, "index out of bit bounds");
    // Bit 0 is the lowest: 5 has 1, 0 and 1 at positions 0 to 2. Going through uint64_t brings in
    // zeros from above, and bit 63 of a negative number reads as 1.
    return num(vm, double((uint64_t(I(N(self))) >> int(i)) & 1));
}

IoObject *number_floor(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), std::floor(N(self))); }
IoObject *number_ceil(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), std::ceil(N(self))); }
IoObject *number_sqrt(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), std::sqrt(N(self))); }
// The complement is taken of the truncated 64-bit value, so 5.7 gives -6.
IoObject *number_bitNot(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), double(~I(N(self)))); }
IoObject *number_round(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), std::round(N(self))); }

// The constant comes in by address, so one template serves them all. The receiver's value is not
// used, though the wrapper below still checks its tag.
template <const double *C>
IoObject *constantValue(IoObject *self, IoObject *, IoObject *) {
    return num(vmOf(self), *C);
}
template <const double *C>
constexpr Fn constant = typed<constantValue<C>, &TagSet::number>;
// 2^63 - 1 and 2^64 - 1 have no exact double, so the two largest long values are held as 2^63 and
// 2^64. FLT_MIN is the smallest positive normal float, not the most negative one.
constexpr double kIntMax = INT_MAX, kIntMin = INT_MIN, kShortMax = SHRT_MAX, kShortMin = SHRT_MIN,
                 kLongMax = 9223372036854775808.0, kLongMin = -9223372036854775808.0, kUIntMax = UINT_MAX,
                 kULongMax = 18446744073709551616.0, kFloatMax = FLT_MAX, kFloatMin = FLT_MIN;

}  // namespace

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::number>;

namespace {

// The path for an operator called as an ordinary method: it passes receiver, locals and message on
// to sendNumberOp with the operator fixed at compile time.
template <int Op>
IoObject *opNative(IoObject *self, IoObject *locals, IoObject *m) {
    return sendNumberOp(vmOf(self), Op, self, locals, m);
}

// Number's operator op, which the evaluator runs as its intrinsic.
template <int Op>
constexpr MethodEntry numberOp(const char *name) {
    // The native and the intrinsic are both made from the same Op, so a table entry cannot pair
    // one operator's method with another's intrinsic.
    return {name, T<opNative<Op>>, Intrinsic(Op)};
}

}  // namespace

// The tag comes first because the prototype is made with it. Several names share one function,
// such as ** with pow, & with bitwiseAnd, and % with mod, so a change to one changes its twin.
void initNumber(Vm *vm) {
    vm->tags.number = newNumberTag(vm);
    IoObject *np = newProto(vm, vm->tags.number);
    usedAsProto(np);  // every Number made takes it without the check
    vm->numberProto = np;
    addMethods(np, {
        numberOp<kNe>("!="),
        numberOp<kMod>("%"),
        {"&", T<binary<bitAnd>>},
        numberOp<kMul>("*"),
        {"**", T<binary<power>>},
        numberOp<kAdd>("+"),
        numberOp<kSub>("-"),
        numberOp<kDiv>("/"),
        numberOp<kLt>("<"),
        {"<<", T<binary<shiftLeft>>},
        numberOp<kLe>("<="),
        numberOp<kEq>("=="),
        numberOp<kGt>(">"),
        numberOp<kGe>(">="),
        {">>", T<binary<shiftRight>>},
        {"^", T<binary<bitXor>>},
        {"abs", T<number_abs>},
        {"acos", T<unary<std::acos>>},
        {"asBinary", T<wholeBytes<2>>},
        {"asBuffer", T<number_asBuffer>},
        {"asCharacter", T<number_asCharacter>},
        {"asHex", T<wholeBytes<16>>},
        {"asLowercase", T<charCase<std::tolower>>},
        {"asNumber", T<number_asNumber>},
        {"asOctal", T<wholeBytes<8>>},
        {"asSimpleString", T<number_asSimpleString>},
        {"asString", T<number_asString>},
        {"asUint32Buffer", T<number_asUint32Buffer>},
        {"asUppercase", T<charCase<std::toupper>>},
        {"asin", T<unary<std::asin>>},
        {"at", T<number_at>},
        {"atan", T<unary<std::atan>>},
        {"atan2", T<binary<atan2Of>>},
        {"between", T<number_between>},
        {"bitwiseAnd", T<binary<bitAnd>>},
        {"bitwiseComplement", T<number_bitNot>},
        {"bitwiseOr", T<binary<bitOr>>},
        {"bitwiseXor", T<binary<bitXor>>},
        {"ceil", T<number_ceil>},
        {"clip", T<number_clip>},
        {"compare", T<number_compare>},
        {"cos", T<unary<std::cos>>},
        {"cubed", T<unary<cube>>},
        {"exp", T<unary<std::exp>>},
        {"factorial", T<number_factorial>},
        {"floatMax", constant<&kFloatMax>},
        {"floatMin", constant<&kFloatMin>},
        {"floor", T<number_floor>},
        {"integerMax", constant<&kIntMax>},
        {"integerMin", constant<&kIntMin>},
        {"isAlphaNumeric", T<charClass<std::isalnum>>},
        {"isControlCharacter", T<charClass<std::iscntrl>>},
        {"isDigit", T<charClass<std::isdigit>>},
        {"isEven", T<number_isEven>},
        {"isGraph", T<charClass<std::isgraph>>},
        {"isHexDigit", T<charClass<std::isxdigit>>},
        {"isInASequenceSet", T<number_isInASequenceSet>},
        {"isLetter", T<charClass<std::isalpha>>},
        {"isLowercase", T<charClass<std::islower>>},
        {"isNan", T<number_isNan>},
        {"isOdd", T<number_isOdd>},
        {"isPrint", T<charClass<std::isprint>>},
        {"isPunctuation", T<charClass<std::ispunct>>},
        {"isSpace", T<charClass<std::isspace>>},
        {"isUppercase", T<charClass<std::isupper>>},
        {"log", T<number_log>},
        {"log10", T<unary<std::log10>>},
        {"log2", T<unary<log2Of>>},
        {"longMax", constant<&kLongMax>},
        {"longMin", constant<&kLongMin>},
        {"max", T<number_max>},
        {"min", T<number_min>},
        numberOp<kMod>("mod"),
        {"negate", T<unary<negate>>},
        {"pow", T<binary<power>>},
        {"repeat", T<number_repeat>},
        {"round", T<number_round>},
        {"roundDown", T<unary<roundDown>>},
        {"serializedText", T<number_serializedText>},
        {"shiftLeft", T<binary<shiftLeft>>},
        {"shiftRight", T<binary<shiftRight>>},
        {"shortMax", constant<&kShortMax>},
        {"shortMin", constant<&kShortMin>},
        {"sin", T<unary<std::sin>>},
        {"sqrt", T<number_sqrt>},
        {"squared", T<unary<square>>},
        {"tan", T<unary<std::tan>>},
        {"toBase", T<number_toBase>},
        {"toBaseWholeBytes", T<number_toBaseWholeBytes>},
        {"toggle", T<unary<toggle>>},
        {"unsignedIntMax", constant<&kUIntMax>},
        {"unsignedLongMax", constant<&kULongMax>},
        {"|", T<binary<bitOr>>},
    });
    // Copies what asString holds at this moment, so it has to follow addMethods. Replacing
    // Number's asString slot later leaves asJson as it was.
    slotSet(np, symbol(vm, "asJson"), slotGet(np, symbol(vm, "asString")));
    IoObject *constants = newObject(vm, vm->objectProto);
    slotSet(constants, symbol(vm, "pi"), num(vm, M_PI));
    slotSet(constants, symbol(vm, "e"), num(vm, M_E));
    slotSet(constants, symbol(vm, "inf"), num(vm, INFINITY));
    slotSet(constants, symbol(vm, "nan"), num(vm, kNan));
    slotSet(np, symbol(vm, "constants"), constants);
    slotSet(vm->core, symbol(vm, "Number"), np);
}

}  // namespace iovm
