// Number: IEEE doubles.
#include "vm.hpp"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

namespace iovm {

namespace {

constexpr int kCacheMin = -10;
constexpr int kCacheMax = 1023;

void *numberClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *n = allocObject(vm, vm->tags.number);
    setProtos(n, {proto});
    D(n)->data.d = NUM(proto);
    return n;
}

Vm *V(IoObject *o) { return vmOf(o); }
double N(IoObject *o) { return NUM(o); }

using Unary = double (*)(double);
using Binary = double (*)(double, double);

template <Unary F>
IoObject *unary(IoObject *self, IoObject *, IoObject *) {
    return num(V(self), F(N(self)));
}

template <Binary F>
IoObject *binary(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return num(vm, F(N(self), argNum(vm, m, locals, 0)));
}

double add(double a, double b) { return a + b; }
double sub(double a, double b) { return a - b; }
double mul(double a, double b) { return a * b; }
// C's fmod: the result has the sign of the dividend (-7 % 3 is -1).
double modulo(double a, double b) { return std::fmod(a, b); }
double power(double a, double b) { return std::pow(a, b); }
double minOf(double a, double b) { return a < b ? a : b; }
double maxOf(double a, double b) { return a > b ? a : b; }
double atan2Of(double a, double b) { return std::atan2(a, b); }
double negate(double a) { return -a; }
double square(double a) { return a * a; }
double cube(double a) { return a * a * a; }
double absOf(double a) { return std::fabs(a); }
double log2Of(double a) { return std::log2(a); }
double toggle(double a) { return a != 0 ? 0 : 1; }

int64_t I(double d) {
    if (!(d >= -9.2e18 && d <= 9.2e18)) return 0;
    return int64_t(d);
}
double bitAnd(double a, double b) { return double(I(a) & I(b)); }
double bitOr(double a, double b) { return double(I(a) | I(b)); }
double bitXor(double a, double b) { return double(I(a) ^ I(b)); }
double shiftLeft(double a, double b) {
    int64_t s = I(b);
    return s < 0 || s > 62 ? 0 : double(I(a) << s);
}
double shiftRight(double a, double b) {
    int64_t s = I(b);
    return s < 0 || s > 62 ? 0 : double(I(a) >> s);
}

IoObject *n_div(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return num(vm, N(self) / argNum(vm, m, locals, 0));
}

IoObject *n_log(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) > 0) return num(vm, std::log(N(self)) / std::log(argNum(vm, m, locals, 0)));
    return num(vm, std::log(N(self)));
}

IoObject *n_eq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    return boolean(vm, isNum(vm, o) && N(o) == N(self));
}

IoObject *n_ne(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    return boolean(vm, !(isNum(vm, o) && N(o) == N(self)));
}

template <bool (*Cmp)(double, double)>
IoObject *compareOp(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (isNum(vm, o)) return boolean(vm, Cmp(N(self), N(o)));
    int c = compareObjects(vm, self, o);
    return boolean(vm, Cmp(double(c), 0));
}
bool lt(double a, double b) { return a < b; }
bool gt(double a, double b) { return a > b; }
bool le(double a, double b) { return a <= b; }
bool ge(double a, double b) { return a >= b; }

IoObject *n_compare(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (!isNum(vm, o)) return num(vm, self < o ? -1 : 1);
    return num(vm, N(self) < N(o) ? -1 : N(self) > N(o) ? 1 : 0);
}

IoObject *n_asString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) > 0) {
        int width = int(argNum(vm, m, locals, 0));
        int decimals = argCount(m) > 1 ? int(argNum(vm, m, locals, 1)) : 6;
        if (width < 0 || width > 1000 || decimals < 0 || decimals > 100) raise(vm, m, "format out of range");
        char buf[1200];
        std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, N(self));
        return newSeq(vm, buf, true);
    }
    return newSeq(vm, formatNumber(N(self)), true);
}

IoObject *n_asNumber(IoObject *self, IoObject *, IoObject *) { return self; }

IoObject *n_asCharacter(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    double d = N(self);
    if (d < 0 || d > 0x10FFFF) return nil(vm);
    uint32_t c = uint32_t(d);
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return newSeq(vm, out, true);
}

IoObject *n_isEven(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), I(N(self)) % 2 == 0); }
IoObject *n_isOdd(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), I(N(self)) % 2 != 0); }
IoObject *n_isNan(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), std::isnan(N(self))); }
IoObject *n_isInteger(IoObject *self, IoObject *, IoObject *) {
    return boolean(V(self), N(self) == std::trunc(N(self)));
}

IoObject *n_between(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double lo = argNum(vm, m, locals, 0), hi = argNum(vm, m, locals, 1);
    return boolean(vm, N(self) >= lo && N(self) <= hi);
}

IoObject *n_clip(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double lo = argNum(vm, m, locals, 0), hi = argNum(vm, m, locals, 1);
    double v = N(self);
    return num(vm, v < lo ? lo : v > hi ? hi : v);
}

IoObject *n_repeat(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int n = argCount(m);
    if (n == 0) raise(vm, m, "repeat requires an argument");
    IoObject *counter = n > 1 ? MSG(MSG(m)->args[0])->name : nullptr;
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    double times = N(self);
    for (double i = 0; i < times; i++) {
        rs.reset();
        if (counter) slotSet(locals, counter, num(vm, i));
        result = argAt(vm, m, locals, n - 1);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

IoObject *n_factorial(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    double r = 1;
    for (double i = 2; i <= N(self); i++) r *= i;
    return num(vm, r);
}

std::string toBase(uint64_t v, int base) {
    if (v == 0) return "0";
    std::string s;
    while (v) {
        int d = int(v % uint64_t(base));
        s.insert(s.begin(), char(d < 10 ? '0' + d : 'a' + d - 10));
        v /= uint64_t(base);
    }
    return s;
}

IoObject *n_asHex(IoObject *self, IoObject *, IoObject *) {
    return newSeq(V(self), toBase(uint64_t(I(N(self))), 16), true);
}

IoObject *n_asBinary(IoObject *self, IoObject *, IoObject *) {
    return newSeq(V(self), toBase(uint64_t(I(N(self))), 2), true);
}

IoObject *n_toBase(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int base = int(argNum(vm, m, locals, 0));
    if (base < 2 || base > 36) raise(vm, m, "base must be between 2 and 36");
    int64_t v = I(N(self));
    std::string s = toBase(uint64_t(v < 0 ? -v : v), base);
    return newSeq(vm, v < 0 ? "-" + s : s, true);
}

IoObject *n_floor(IoObject *self, IoObject *, IoObject *) { return num(V(self), std::floor(N(self))); }
IoObject *n_ceil(IoObject *self, IoObject *, IoObject *) { return num(V(self), std::ceil(N(self))); }
IoObject *n_integerMax(IoObject *self, IoObject *, IoObject *) { return num(V(self), INT_MAX); }
IoObject *n_integerMin(IoObject *self, IoObject *, IoObject *) { return num(V(self), INT_MIN); }
IoObject *n_floatMax(IoObject *self, IoObject *, IoObject *) { return num(V(self), DBL_MAX); }
IoObject *n_floatMin(IoObject *self, IoObject *, IoObject *) { return num(V(self), DBL_MIN); }
IoObject *n_pi(IoObject *self, IoObject *, IoObject *) { return num(V(self), M_PI); }
IoObject *n_e(IoObject *self, IoObject *, IoObject *) { return num(V(self), M_E); }
IoObject *n_inf(IoObject *self, IoObject *, IoObject *) { return num(V(self), INFINITY); }
IoObject *n_nan(IoObject *self, IoObject *, IoObject *) { return num(V(self), NAN); }

IoObject *n_sqrt(IoObject *self, IoObject *, IoObject *) { return num(V(self), std::sqrt(N(self))); }


IoObject *n_isInRange(IoObject *self, IoObject *l, IoObject *m) { return n_between(self, l, m); }

IoObject *n_bitNot(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(~I(N(self)))); }

IoObject *n_round(IoObject *self, IoObject *, IoObject *) { return num(V(self), std::round(N(self))); }

IoObject *n_sign(IoObject *self, IoObject *, IoObject *) {
    double d = N(self);
    return num(V(self), d > 0 ? 1 : d < 0 ? -1 : 0);
}

IoObject *n_asInt(IoObject *self, IoObject *, IoObject *) { return num(V(self), std::trunc(N(self))); }

IoObject *n_mod(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return num(vm, modulo(N(self), argNum(vm, m, locals, 0)));
}

}  // namespace

IoObject *num(Vm *vm, double d) {
    if (d >= kCacheMin && d <= kCacheMax && d == double(int(d)) && !(d == 0 && std::signbit(d))) {
        IoObject *&c = vm->cachedNums[int(d) - kCacheMin];
        if (c) return c;
        IoObject *n = allocObject(vm, vm->tags.number);
        setProtos(n, {vm->numberProto});
        D(n)->data.d = d;
        c = n;
        return n;
    }
    IoObject *n = allocObject(vm, vm->tags.number);
    setProtos(n, {vm->numberProto});
    D(n)->data.d = d;
    return n;
}

std::string formatNumber(double d) {
    char buf[400];
    if (d == std::trunc(d) && d >= INT_MIN && d <= INT_MAX) {
        std::snprintf(buf, sizeof buf, "%d", int(d));
        return buf;
    }
    if (d > INT_MAX) {
        std::snprintf(buf, sizeof buf, "%e", d);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.16f", d);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::number>;

void initNumber(Vm *vm) {
    vm->tags.number = newTag(vm, "Number", numberClone, nullptr, nullptr);
    IoObject *np = allocObject(vm, vm->tags.number);
    setProtos(np, {vm->objectProto});
    vm->numberProto = np;
    slotSet(np, vm->sym.type, symbol(vm, "Number"));
    addMethods(np, {
        {"+", T<binary<add>>}, {"-", T<binary<sub>>}, {"*", T<binary<mul>>}, {"/", T<n_div>}, {"%", T<n_mod>}, {"mod", T<n_mod>},
        {"**", T<binary<power>>}, {"pow", T<binary<power>>}, {"min", T<binary<minOf>>}, {"max", T<binary<maxOf>>},
        {"atan2", T<binary<atan2Of>>}, {"&", T<binary<bitAnd>>}, {"|", T<binary<bitOr>>}, {"^", T<binary<bitXor>>},
        {"<<", T<binary<shiftLeft>>}, {">>", T<binary<shiftRight>>}, {"bitwiseAnd", T<binary<bitAnd>>},
        {"bitwiseOr", T<binary<bitOr>>}, {"bitwiseXor", T<binary<bitXor>>}, {"bitwiseComplement", T<n_bitNot>},
        {"abs", T<unary<absOf>>}, {"sqrt", T<n_sqrt>}, {"squared", T<unary<square>>}, {"cubed", T<unary<cube>>},
        {"floor", T<n_floor>}, {"ceil", T<n_ceil>}, {"round", T<n_round>}, {"sin", T<unary<std::sin>>},
        {"cos", T<unary<std::cos>>}, {"tan", T<unary<std::tan>>}, {"asin", T<unary<std::asin>>},
        {"acos", T<unary<std::acos>>}, {"atan", T<unary<std::atan>>}, {"exp", T<unary<std::exp>>}, {"log", T<n_log>},
        {"log2", T<unary<log2Of>>}, {"log10", T<unary<std::log10>>}, {"negate", T<unary<negate>>},
        {"toggle", T<unary<toggle>>}, {"isEven", T<n_isEven>}, {"isOdd", T<n_isOdd>}, {"isNan", T<n_isNan>},
        {"isInteger", T<n_isInteger>}, {"asString", T<n_asString>}, {"asNumber", T<n_asNumber>},
        {"asCharacter", T<n_asCharacter>}, {"between", T<n_between>}, {"clip", T<n_clip>}, {"repeat", T<n_repeat>},
        {"factorial", T<n_factorial>}, {"asHex", T<n_asHex>}, {"asBinary", T<n_asBinary>},
        {"toBase", T<n_toBase>}, {"integerMax", T<n_integerMax>}, {"integerMin", T<n_integerMin>},
        {"floatMax", T<n_floatMax>}, {"floatMin", T<n_floatMin>}, {"==", T<n_eq>}, {"!=", T<n_ne>},
        {"<", T<compareOp<lt>>}, {">", T<compareOp<gt>>}, {"<=", T<compareOp<le>>}, {">=", T<compareOp<ge>>},
        {"compare", T<n_compare>}, {"sign", T<n_sign>}, {"asInt", T<n_asInt>}, {"truncate", T<n_asInt>},
        {"roundDown", T<n_floor>}, {"isInRange", T<n_isInRange>},
    });
    IoObject *constants = newObject(vm, vm->objectProto);
    addMethods(constants, {
        {"pi", n_pi},
        {"e", n_e},
        {"inf", n_inf},
        {"nan", n_nan},
    });
    slotSet(np, symbol(vm, "constants"), constants);
    slotSet(vm->core, symbol(vm, "Number"), np);
}

}  // namespace iovm
