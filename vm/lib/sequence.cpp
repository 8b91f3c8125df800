// Sequence: byte arrays with an item type and encoding; symbols are the
// interned immutable ones.
#include "vm.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>

// ---- UArray -----------------------------------------------------------------

namespace iovm {

namespace {

// New arrays keep their first bytes in the same block as the header.
uint8_t *inlineBytes(UArray *u) { return reinterpret_cast<uint8_t *>(u + 1); }

}  // namespace

UArray *newUArray(std::string_view s) {
    UArray *u = static_cast<UArray *>(std::malloc(sizeof(UArray) + s.size() + 1));
    if (!u) throw std::bad_alloc();
    u->size = s.size();
    u->capacity = s.size();
    u->bytes = inlineBytes(u);
    if (!s.empty()) std::memcpy(u->bytes, s.data(), s.size());
    u->bytes[s.size()] = 0;
    u->itemType = CTYPE_uint8_t;
    u->encoding = CENCODING_UTF8;
    u->immutable = false;
    return u;
}

void uaFree(UArray *u) {
    if (!u) return;
    if (u->bytes != inlineBytes(u)) std::free(u->bytes);
    std::free(u);
}

static void uaReserve(UArray *u, size_t n) {
    if (n <= u->capacity) return;
    size_t cap = std::max(n, u->capacity * 2);
    uint8_t *b;
    if (u->bytes == inlineBytes(u)) {
        b = static_cast<uint8_t *>(std::malloc(cap + 1));
        if (b) std::memcpy(b, u->bytes, u->size + 1);
    } else {
        b = static_cast<uint8_t *>(std::realloc(u->bytes, cap + 1));
    }
    if (!b) throw std::bad_alloc();
    u->bytes = b;
    u->capacity = cap;
}

void uaResize(UArray *u, size_t n) {
    uaReserve(u, n);
    if (n > u->size) std::memset(u->bytes + u->size, 0, n - u->size);
    u->size = n;
    u->bytes[n] = 0;
}

void uaAppend(UArray *u, const void *bytes, size_t n) {
    if (!n) return;
    uaReserve(u, u->size + n);
    std::memmove(u->bytes + u->size, bytes, n);
    u->size += n;
    u->bytes[u->size] = 0;
}

// ---- objects ------------------------------------------------------------------

namespace {

void seqFree(void *p) { uaFree(UA(static_cast<IoObject *>(p))); }

void *seqClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *s = allocObject(vm, vm->tags.sequence);
    setProtos(s, {vm->sequenceProto});
    UArray *src = UA(proto);
    UArray *u = newUArray(src ? std::string_view(reinterpret_cast<char *>(src->bytes), src->size) : "");
    if (src) {
        u->itemType = src->itemType;
        u->encoding = src->encoding;
    }
    setDataPtr(s, u);
    return s;
}

}  // namespace

IoObject *newSeq(Vm *vm, std::string_view s, bool immutable) {
    IoObject *o = allocObject(vm, vm->tags.sequence);
    setProtos(o, {vm->sequenceProto});
    UArray *u = newUArray(s);
    u->immutable = immutable;
    setDataPtr(o, u);
    return o;
}

IoObject *symbol(Vm *vm, std::string_view s) {
    if (IoObject *existing = vm->symbolTable.find(s)) {
        // An existing symbol may be held by garbage only: keep it for the caller.
        retain(vm, existing);
        return existing;
    }
    IoObject *o = newSeq(vm, s, true);
    setFlag(o, IOOBJECT_ISSYMBOL, true);
    vm->symbolTable.insert(o);
    return o;
}

IoObject *toSymbol(Vm *vm, IoObject *seq) {
    if (hasFlag(seq, IOOBJECT_ISSYMBOL)) return seq;
    return symbol(vm, sv(seq));
}

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

void mutableOnly(Vm *vm, IoObject *self, IoObject *m) {
    if (UA(self)->immutable)
        raise(vm, m, "'%.*s' cannot be called on an immutable Sequence", int(nameOf(m).size()), nameOf(m).data());
}

size_t itemSize(const UArray *u) {
    switch (u->itemType) {
    case CTYPE_uint16_t: case CTYPE_int16_t: return 2;
    case CTYPE_uint32_t: case CTYPE_int32_t: case CTYPE_float32_t: return 4;
    case CTYPE_uint64_t: case CTYPE_int64_t: case CTYPE_float64_t: return 8;
    case CTYPE_uintptr_t: return sizeof(uintptr_t);
    default: return 1;
    }
}

size_t itemCount(const UArray *u) { return u->size / itemSize(u); }

double itemAt(const UArray *u, size_t i) {
    const uint8_t *p = u->bytes + i * itemSize(u);
    switch (u->itemType) {
    case CTYPE_uint8_t: return *p;
    case CTYPE_int8_t: return int8_t(*p);
    case CTYPE_uint16_t: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case CTYPE_int16_t: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case CTYPE_uint32_t: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case CTYPE_int32_t: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case CTYPE_uint64_t: { uint64_t v; std::memcpy(&v, p, 8); return double(v); }
    case CTYPE_int64_t: { int64_t v; std::memcpy(&v, p, 8); return double(v); }
    case CTYPE_float32_t: { float v; std::memcpy(&v, p, 4); return v; }
    case CTYPE_float64_t: { double v; std::memcpy(&v, p, 8); return v; }
    case CTYPE_uintptr_t: { uintptr_t v; std::memcpy(&v, p, sizeof v); return double(v); }
    }
    return 0;
}

void setItem(UArray *u, size_t i, double d) {
    uint8_t *p = u->bytes + i * itemSize(u);
    auto put = [p](auto v) { std::memcpy(p, &v, sizeof v); };
    switch (u->itemType) {
    case CTYPE_uint8_t: put(uint8_t(int64_t(d))); break;
    case CTYPE_int8_t: put(int8_t(int64_t(d))); break;
    case CTYPE_uint16_t: put(uint16_t(int64_t(d))); break;
    case CTYPE_int16_t: put(int16_t(int64_t(d))); break;
    case CTYPE_uint32_t: put(uint32_t(int64_t(d))); break;
    case CTYPE_int32_t: put(int32_t(int64_t(d))); break;
    case CTYPE_uint64_t: put(d <= 0 ? uint64_t(0) : d >= 1.8446744073709552e19 ? ~uint64_t(0) : uint64_t(d)); break;
    case CTYPE_int64_t: put(d >= -9.2e18 && d <= 9.2e18 ? int64_t(d) : int64_t(0)); break;
    case CTYPE_float32_t: put(float(d)); break;
    case CTYPE_float64_t: put(d); break;
    case CTYPE_uintptr_t: put(uintptr_t(d >= 0 && d < 1.8e19 ? uint64_t(d) : 0)); break;
    }
}

void appendItem(UArray *u, double d) {
    size_t n = itemCount(u);
    uaResize(u, (n + 1) * itemSize(u));
    setItem(u, n, d);
}

// Result of a method that makes a new Sequence from the receiver: same
// mutability, item type and encoding.
IoObject *like(Vm *vm, IoObject *self, std::string_view s) {
    IoObject *o = newSeq(vm, s, UA(self)->immutable);
    UA(o)->itemType = UA(self)->itemType;
    UA(o)->encoding = UA(self)->encoding;
    return o;
}

// Items [b, e) of the receiver as a new Sequence.
IoObject *itemSlice(Vm *vm, IoObject *self, size_t b, size_t e) {
    size_t w = itemSize(UA(self));
    return like(vm, self, sv(self).substr(b * w, (e - b) * w));
}

// Index argument, negative counting from the end, clamped to [0, size].
long clampIndex(double d, size_t size) {
    long i = std::isnan(d) ? 0 : d < -1e15 ? -long(size) - 1 : d > 1e15 ? long(size) : long(d);
    if (i < 0) i += long(size);
    if (i < 0) i = 0;
    if (i > long(size)) i = long(size);
    return i;
}

IoObject *s_size(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(itemCount(UA(self)))); }

IoObject *s_at(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double d = argNum(vm, m, locals, 0);
    UArray *u = UA(self);
    if (d < 0) d += double(itemCount(u));
    if (d < 0 || d >= double(itemCount(u))) return nil(vm);
    return num(vm, itemAt(u, size_t(d)));
}

IoObject *s_concat(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    std::string r(sv(self));
    r += asString(vm, o);
    return like(vm, self, r);
}

// Appends the items of o, converted to the receiver's item type.
void appendItems(IoObject *self, IoObject *o) {
    UArray *u = UA(self), *src = UA(o);
    if (src->itemType == u->itemType) {
        std::string copy(sv(o));  // o may be self, whose bytes move as they grow
        uaAppend(u, copy.data(), copy.size());
        return;
    }
    size_t n = itemCount(src), base = itemCount(u);
    uaResize(u, (base + n) * itemSize(u));
    for (size_t i = 0; i < n; i++) setItem(u, base + i, itemAt(src, i));
}

IoObject *s_appendSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    for (int i = 0; i < argCount(m); i++) {
        IoObject *o = argAt(vm, m, locals, i);
        if (isSeq(vm, o)) {
            appendItems(self, o);
        } else {
            std::string s = asString(vm, o);
            uaAppend(UA(self), s.data(), s.size());
        }
    }
    return self;
}

IoObject *s_append(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    for (int i = 0; i < argCount(m); i++) {
        IoObject *o = argAt(vm, m, locals, i);
        if (isNum(vm, o)) {
            appendItem(UA(self), NUM(o));
        } else if (isSeq(vm, o)) {
            appendItems(self, o);
        } else {
            argTypeError(vm, m, i, "Number", o);
        }
    }
    return self;
}

IoObject *s_atPut(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    double i = argNum(vm, m, locals, 0);
    double v = argNum(vm, m, locals, 1);
    UArray *u = UA(self);
    if (i < 0) i += double(itemCount(u));
    if (!(i >= 0 && i < double(itemCount(u)))) raise(vm, m, "index out of bounds");
    setItem(u, size_t(i), v);
    return self;
}

IoObject *s_asString(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    if (UA(self)->immutable) return self;
    return newSeq(vm, sv(self), true);
}

IoObject *s_asSymbol(IoObject *self, IoObject *, IoObject *) { return toSymbol(V(self), self); }

IoObject *s_asMutable(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *c = newSeq(vm, sv(self), false);
    UA(c)->itemType = UA(self)->itemType;
    UA(c)->encoding = UA(self)->encoding;
    return c;
}

IoObject *s_isMutable(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), !UA(self)->immutable); }
IoObject *s_isSymbol(IoObject *self, IoObject *, IoObject *) {
    return boolean(V(self), hasFlag(self, IOOBJECT_ISSYMBOL));
}

IoObject *s_asNumber(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    std::string s(sv(self));
    const char *p = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    if (!*p) return num(vm, NAN);
    char *end = nullptr;
    double d;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) d = double(std::strtoull(p + 2, &end, 16));
    else d = std::strtod(p, &end);
    while (end && std::isspace(static_cast<unsigned char>(*end))) end++;
    if (end == p || (end && *end)) return num(vm, NAN);
    return num(vm, d);
}

IoObject *s_eq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    return boolean(vm, isSeq(vm, o) && sv(o) == sv(self));
}

IoObject *s_ne(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    return boolean(vm, !(isSeq(vm, o) && sv(o) == sv(self)));
}

IoObject *s_compare(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (!isSeq(vm, o)) return num(vm, self < o ? -1 : 1);
    int c = sv(self).compare(sv(o));
    return num(vm, c < 0 ? -1 : c > 0 ? 1 : 0);
}

std::string printable(IoObject *self) {
    UArray *u = UA(self);
    if (u->encoding != CENCODING_NUMBER) return std::string(sv(self));
    std::string out;
    for (size_t i = 0; i < itemCount(u); i++) {
        if (i) out += ", ";
        out += formatNumber(itemAt(u, i));
    }
    return out;
}

IoObject *s_print(IoObject *self, IoObject *, IoObject *) {
    printText(V(self), printable(self));
    return self;
}

IoObject *s_println(IoObject *self, IoObject *, IoObject *) {
    printText(V(self), printable(self) + "\n");
    return self;
}

template <int (*F)(int)>
IoObject *mapBytes(IoObject *self, IoObject *, IoObject *) {
    std::string s(sv(self));
    for (char &c : s) c = char(F(static_cast<unsigned char>(c)));
    return like(V(self), self, s);
}

IoObject *s_asCapitalized(IoObject *self, IoObject *, IoObject *) {
    std::string s(sv(self));
    if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return like(V(self), self, s);
}

std::vector<std::string> separators(Vm *vm, IoObject *m, IoObject *locals) {
    std::vector<std::string> seps;
    for (int i = 0; i < argCount(m); i++) seps.emplace_back(sv(argSeq(vm, m, locals, i)));
    if (seps.empty()) seps.emplace_back(" ");
    return seps;
}

IoObject *splitImpl(IoObject *self, IoObject *locals, IoObject *m, bool keepEmpty) {
    Vm *vm = V(self);
    std::vector<std::string> seps = separators(vm, m, locals);
    std::string_view s = sv(self);
    IoObject *l = newList(vm);
    size_t start = 0, i = 0;
    auto push = [&](std::string_view part) {
        if (keepEmpty || !part.empty()) LIST(l)->push_back(like(vm, self, part));
    };
    while (i < s.size()) {
        size_t hit = 0;
        for (const std::string &sep : seps)
            if (!sep.empty() && s.substr(i, sep.size()) == sep) {
                hit = sep.size();
                break;
            }
        if (hit) {
            push(s.substr(start, i - start));
            i += hit;
            start = i;
        } else {
            i++;
        }
    }
    push(s.substr(start));
    return l;
}

IoObject *s_split(IoObject *self, IoObject *locals, IoObject *m) { return splitImpl(self, locals, m, true); }
IoObject *s_splitNoEmpties(IoObject *self, IoObject *locals, IoObject *m) {
    return splitImpl(self, locals, m, false);
}

IoObject *s_findSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string needle(sv(argSeq(vm, m, locals, 0)));
    double fromArg = argCount(m) > 1 ? argNum(vm, m, locals, 1) : 0;
    size_t from = size_t(clampIndex(fromArg, sv(self).size()));
    size_t pos = sv(self).find(needle, from);
    return pos == std::string_view::npos ? nil(vm) : num(vm, double(pos));
}

IoObject *s_reverseFindSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *needle = argSeq(vm, m, locals, 0);
    size_t pos = sv(self).rfind(sv(needle));
    return pos == std::string_view::npos ? nil(vm) : num(vm, double(pos));
}

IoObject *s_containsSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *needle = argSeq(vm, m, locals, 0);
    return boolean(vm, sv(self).find(sv(needle)) != std::string_view::npos);
}

IoObject *s_contains(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (isSeq(vm, o)) return boolean(vm, sv(self).find(sv(o)) != std::string_view::npos);
    if (!isNum(vm, o)) argTypeError(vm, m, 0, "Number", o);
    UArray *u = UA(self);
    for (size_t i = 0; i < itemCount(u); i++)
        if (itemAt(u, i) == NUM(o)) return vm->ioTrue;
    return vm->ioFalse;
}

IoObject *s_beginsWithSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string_view p = sv(argSeq(vm, m, locals, 0));
    return boolean(vm, sv(self).substr(0, p.size()) == p);
}

IoObject *s_endsWithSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string_view p = sv(argSeq(vm, m, locals, 0));
    std::string_view s = sv(self);
    return boolean(vm, s.size() >= p.size() && s.substr(s.size() - p.size()) == p);
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    size_t i = 0;
    while (true) {
        size_t pos = s.find(from, i);
        if (pos == std::string_view::npos) break;
        out += s.substr(i, pos - i);
        out += to;
        i = pos + from.size();
    }
    out += s.substr(i);
    return out;
}

void setContents(IoObject *self, std::string_view s) {
    UArray *u = UA(self);
    uaResize(u, 0);
    uaAppend(u, s.data(), s.size());
}

IoObject *s_replaceSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    std::string from(sv(argSeq(vm, m, locals, 0)));
    std::string to(sv(argSeq(vm, m, locals, 1)));
    setContents(self, replaceAll(sv(self), from, to));
    return self;
}

IoObject *s_removeSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    std::string from(sv(argSeq(vm, m, locals, 0)));
    setContents(self, replaceAll(sv(self), from, ""));
    return self;
}

std::string_view stripChars(Vm *vm, IoObject *m, IoObject *locals) {
    return argCount(m) > 0 ? sv(argSeq(vm, m, locals, 0)) : std::string_view(" \t\r\n\f\v");
}

IoObject *stripImpl(IoObject *self, IoObject *locals, IoObject *m, bool left, bool right) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    std::string chars(stripChars(vm, m, locals));
    std::string s(sv(self));
    size_t b = 0, e = s.size();
    if (left)
        while (b < e && chars.find(s[b]) != std::string::npos) b++;
    if (right)
        while (e > b && chars.find(s[e - 1]) != std::string::npos) e--;
    setContents(self, std::string_view(s).substr(b, e - b));
    return self;
}

IoObject *s_strip(IoObject *self, IoObject *l, IoObject *m) { return stripImpl(self, l, m, true, true); }
IoObject *s_lstrip(IoObject *self, IoObject *l, IoObject *m) { return stripImpl(self, l, m, true, false); }
IoObject *s_rstrip(IoObject *self, IoObject *l, IoObject *m) { return stripImpl(self, l, m, false, true); }

IoObject *s_exSlice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double bd = argNum(vm, m, locals, 0);
    double ed = argCount(m) > 1 ? argNum(vm, m, locals, 1) : INFINITY;
    size_t n = itemCount(UA(self));
    long b = clampIndex(bd, n);
    long e = clampIndex(ed, n);
    if (e < b) e = b;
    return itemSlice(vm, self, size_t(b), size_t(e));
}

IoObject *s_inclusiveSlice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double bd = argNum(vm, m, locals, 0);
    double ed = argCount(m) > 1 ? argNum(vm, m, locals, 1) : -1;
    size_t n = itemCount(UA(self));
    long b = clampIndex(bd, n);
    long e = std::isnan(ed) ? b : ed < -1e15 ? 0 : ed > 1e15 ? long(n) : ed < 0 ? long(n) + long(ed) + 1 : long(ed) + 1;
    if (e > long(n)) e = long(n);
    if (e < b) e = b;
    return itemSlice(vm, self, size_t(b), size_t(e));
}

void reverseItems(UArray *u) {
    size_t w = itemSize(u), n = itemCount(u);
    for (size_t i = 0; i < n / 2; i++)
        std::swap_ranges(u->bytes + i * w, u->bytes + (i + 1) * w, u->bytes + (n - 1 - i) * w);
}

IoObject *s_reverse(IoObject *self, IoObject *, IoObject *) {
    IoObject *r = like(V(self), self, sv(self));
    reverseItems(UA(r));
    return r;
}

IoObject *s_reverseInPlace(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(V(self), self, m);
    reverseItems(UA(self));
    return self;
}

IoObject *s_isEmpty(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), UA(self)->size == 0); }

IoObject *s_foreach(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int n = argCount(m);
    if (n < 2) raise(vm, m, "foreach requires 2 or 3 arguments");
    IoObject *indexName = n == 3 ? MSG(MSG(m)->args[0])->name : nullptr;
    IoObject *valueName = MSG(MSG(m)->args[size_t(n - 2)])->name;
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    for (size_t i = 0; i < itemCount(UA(self)); i++) {
        rs.reset();
        if (indexName) slotSet(locals, indexName, num(vm, double(i)));
        slotSet(locals, valueName, num(vm, itemAt(UA(self), i)));
        result = argAt(vm, m, locals, n - 1);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

IoObject *s_repeated(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double n = argNum(vm, m, locals, 0);
    guardSize(vm, m, n * double(UA(self)->size));
    if (UA(self)->size == 0) return like(vm, self, "");
    std::string out;
    for (long i = 0; i < long(n); i++) out += sv(self);
    return like(vm, self, out);
}

IoObject *alignImpl(IoObject *self, IoObject *locals, IoObject *m, bool left) {
    Vm *vm = V(self);
    double width = argNum(vm, m, locals, 0);
    std::string pad = argCount(m) > 1 ? std::string(sv(argSeq(vm, m, locals, 1))) : " ";
    std::string s(sv(self));
    if (width > double(s.size())) guardSize(vm, m, width);
    if (pad.empty()) return like(vm, self, s);
    std::string fill;
    while (double(s.size() + fill.size()) < width) fill += pad;
    if (double(s.size() + fill.size()) > width && width > double(s.size())) fill.resize(size_t(width) - s.size());
    return like(vm, self, left ? s + fill : fill + s);
}

IoObject *s_alignLeft(IoObject *self, IoObject *l, IoObject *m) { return alignImpl(self, l, m, true); }
IoObject *s_alignRight(IoObject *self, IoObject *l, IoObject *m) { return alignImpl(self, l, m, false); }

IoObject *s_asList(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *l = newList(vm);
    for (size_t i = 0; i < itemCount(UA(self)); i++) LIST(l)->push_back(itemSlice(vm, self, i, i + 1));
    return l;
}

IoObject *s_asHex(IoObject *self, IoObject *, IoObject *) {
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : sv(self)) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return newSeq(V(self), out, true);
}

IoObject *s_occurancesOfSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string_view needle = sv(argSeq(vm, m, locals, 0));
    std::string_view s = sv(self);
    if (needle.empty()) return num(vm, 0);
    size_t count = 0;
    for (size_t pos = s.find(needle); pos != std::string_view::npos; pos = s.find(needle, pos + needle.size())) count++;
    return num(vm, double(count));
}

IoObject *s_beforeSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string needle(sv(argSeq(vm, m, locals, 0)));  // before reading self: the argument may change it
    std::string_view s = sv(self);
    size_t pos = s.find(needle);
    return pos == std::string_view::npos ? self : like(vm, self, s.substr(0, pos));
}

IoObject *s_afterSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string needle(sv(argSeq(vm, m, locals, 0)));
    std::string_view s = sv(self);
    size_t pos = s.find(needle);
    return pos == std::string_view::npos ? nil(vm) : like(vm, self, s.substr(pos + needle.size()));
}

const char *typeNames[] = {"uint8", "uint16", "uint32", "uint64", "int8", "int16", "int32", "int64",
                           "float32", "float64", "uintptr"};
const char *encodingNames[] = {"ascii", "utf8", "ucs2", "ucs4", "number"};

IoObject *s_itemType(IoObject *self, IoObject *, IoObject *) {
    return symbol(V(self), typeNames[UA(self)->itemType]);
}

IoObject *s_encoding(IoObject *self, IoObject *, IoObject *) {
    return symbol(V(self), encodingNames[UA(self)->encoding]);
}

IoObject *s_setItemType(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    std::string_view t = sv(argSeq(vm, m, locals, 0));
    for (int i = 0; i <= CTYPE_uintptr_t; i++)
        if (t == typeNames[i]) {
            UA(self)->itemType = CTYPE(i);
            return self;
        }
    raise(vm, m, "invalid item type '%.*s'", int(t.size()), t.data());
}

IoObject *s_setEncoding(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    std::string_view t = sv(argSeq(vm, m, locals, 0));
    for (int i = 0; i <= CENCODING_NUMBER; i++)
        if (t == encodingNames[i]) {
            UA(self)->encoding = CENCODING(i);
            return self;
        }
    raise(vm, m, "invalid encoding '%.*s'", int(t.size()), t.data());
}

IoObject *s_with(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string out(sv(self));
    for (int i = 0; i < argCount(m); i++) out += sv(argSeq(vm, m, locals, i));
    return like(vm, self, out);
}

IoObject *s_fromBase(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int base = int(argNum(vm, m, locals, 0));
    if (base < 2 || base > 36) raise(vm, m, "base must be between 2 and 36");
    std::string s(sv(self));
    char *end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, base);
    if (s.empty() || *end) raise(vm, m, "'%s' is not a number in base %d", s.c_str(), base);
    return num(vm, double(v));
}

IoObject *s_toBase(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *n = send(vm, self, symbol(vm, "asNumber"));
    return sendWith(vm, n, symbol(vm, "toBase"), {num(vm, argNum(vm, m, locals, 0))});
}

IoObject *s_interpolate(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *ctx = argCount(m) > 0 ? argAt(vm, m, locals, 0) : locals;
    std::string text(sv(self));  // the code run may change self
    std::string_view s = text;
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t open = s.find("#{", i);
        if (open == std::string_view::npos) break;
        size_t close = s.find('}', open + 2);
        if (close == std::string_view::npos) break;
        out += s.substr(i, open - i);
        IoObject *v = doString(vm, s.substr(open + 2, close - open - 2), "interpolate", ctx);
        retain(vm, v);
        out += asString(vm, v);
        i = close + 1;
    }
    out += s.substr(i);
    return like(vm, self, out);
}

IoObject *s_lessThan(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, compareObjects(vm, self, argAt(vm, m, locals, 0)) < 0);
}

IoObject *s_greaterThan(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, compareObjects(vm, self, argAt(vm, m, locals, 0)) > 0);
}

IoObject *s_setSize(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    double n = argNum(vm, m, locals, 0);
    guardSize(vm, m, n, itemSize(UA(self)));
    uaResize(UA(self), size_t(n));
    return self;
}

IoObject *s_copy(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    std::string src(sv(argSeq(vm, m, locals, 0)));  // may be self
    setContents(self, src);
    return self;
}

IoObject *s_uppercaseInPlace(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    for (size_t i = 0; i < UA(self)->size; i++) UA(self)->bytes[i] = uint8_t(std::toupper(UA(self)->bytes[i]));
    return self;
}

IoObject *s_lowercaseInPlace(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    for (size_t i = 0; i < UA(self)->size; i++) UA(self)->bytes[i] = uint8_t(std::tolower(UA(self)->bytes[i]));
    return self;
}

IoObject *s_capitalize(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(V(self), self, m);
    UArray *u = UA(self);
    if (u->size) u->bytes[0] = uint8_t(std::toupper(u->bytes[0]));
    return self;
}

IoObject *s_replaceFirstSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    std::string from(sv(argSeq(vm, m, locals, 0)));
    std::string to(sv(argSeq(vm, m, locals, 1)));
    size_t start = argCount(m) > 2 ? size_t(clampIndex(argNum(vm, m, locals, 2), UA(self)->size)) : 0;
    std::string s(sv(self));
    size_t pos = s.find(from, start);
    if (pos != std::string::npos) {
        s.replace(pos, from.size(), to);
        setContents(self, s);
    }
    return self;
}

IoObject *s_atInsertSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    double i = argNum(vm, m, locals, 0);
    std::string ins = asString(vm, argAt(vm, m, locals, 1));
    std::string s(sv(self));
    if (!(i >= 0 && i <= double(s.size()))) raise(vm, m, "index out of bounds");
    s.insert(size_t(i), ins);
    setContents(self, s);
    return self;
}

// Removes items [b, e) in place.
void eraseItems(IoObject *self, size_t b, size_t e) {
    UArray *u = UA(self);
    size_t w = itemSize(u);
    std::memmove(u->bytes + b * w, u->bytes + e * w, u->size - e * w);
    uaResize(u, u->size - (e - b) * w);
}

IoObject *s_removeAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    double i = argNum(vm, m, locals, 0);
    size_t n = itemCount(UA(self));
    if (i < 0) i += double(n);
    if (!(i >= 0 && i < double(n))) raise(vm, m, "index out of bounds");
    eraseItems(self, size_t(i), size_t(i) + 1);
    return self;
}

IoObject *s_removeSlice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    double bd = argNum(vm, m, locals, 0);
    double ed = argNum(vm, m, locals, 1);
    size_t n = itemCount(UA(self));
    long b = clampIndex(bd, n);
    long e = std::isnan(ed) ? b : ed < -1e15 ? 0 : ed > 1e15 ? long(n) : ed < 0 ? long(n) + long(ed) + 1 : long(ed) + 1;
    if (e > long(n)) e = long(n);
    if (e > b) eraseItems(self, size_t(b), size_t(e));
    return self;
}

IoObject *s_removeLast(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    size_t n = itemCount(UA(self));
    if (!n) return nil(vm);
    double v = itemAt(UA(self), n - 1);
    eraseItems(self, n - 1, n);
    return num(vm, v);
}

IoObject *s_removePrefix(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    std::string p(sv(argSeq(vm, m, locals, 0)));
    if (sv(self).substr(0, p.size()) == p) setContents(self, std::string(sv(self).substr(p.size())));
    return self;
}

IoObject *s_removeSuffix(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mutableOnly(vm, self, m);
    std::string p(sv(argSeq(vm, m, locals, 0)));
    std::string_view s = sv(self);
    if (s.size() >= p.size() && s.substr(s.size() - p.size()) == p) uaResize(UA(self), s.size() - p.size());
    return self;
}

IoObject *s_empty(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(V(self), self, m);
    uaResize(UA(self), 0);
    return self;
}

IoObject *s_alignCenter(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double width = argNum(vm, m, locals, 0);
    std::string pad = argCount(m) > 1 ? std::string(sv(argSeq(vm, m, locals, 1))) : " ";
    std::string s(sv(self));
    if (pad.empty() || !(width > double(s.size()))) return like(vm, self, s);
    guardSize(vm, m, width);
    size_t total = size_t(width) - s.size(), left = total / 2;
    auto fill = [&](size_t k) {
        std::string f;
        while (f.size() < k) f += pad;
        f.resize(k);
        return f;
    };
    return like(vm, self, fill(left) + s + fill(total - left));
}

IoObject *s_lastPathComponent(IoObject *self, IoObject *, IoObject *) {
    std::string_view s = sv(self);
    while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
    size_t slash = s.rfind('/');
    return like(V(self), self, slash == std::string_view::npos || s.size() == 1 ? s : s.substr(slash + 1));
}

IoObject *s_pathExtension(IoObject *self, IoObject *, IoObject *) {
    std::string_view s = sv(self);
    size_t dot = s.rfind('.'), slash = s.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return like(V(self), self, "");
    return like(V(self), self, s.substr(dot + 1));
}

IoObject *s_itemSize(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(itemSize(UA(self)))); }
IoObject *s_sizeInBytes(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(UA(self)->size)); }

IoObject *s_hash(IoObject *self, IoObject *, IoObject *) {
    uint32_t h = 2166136261u;
    for (unsigned char c : sv(self)) h = (h ^ c) * 16777619u;
    return num(V(self), h);
}

IoObject *s_asJson(IoObject *self, IoObject *, IoObject *) {
    std::string out = "\"";
    for (unsigned char c : sv(self)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return newSeq(V(self), out, true);
}

}  // namespace

void initSequence(Vm *vm) {
    vm->tags.sequence = newTag(vm, "Sequence", seqClone, seqFree, nullptr);
    // The proto exists before any symbol; symbols made now get it later.
    IoObject *sp = allocObject(vm, vm->tags.sequence);
    setDataPtr(sp, newUArray(""));
    vm->sequenceProto = sp;
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::sequence>;

void initSequenceMethods(Vm *vm) {
    IoObject *sp = vm->sequenceProto;
    setProtos(sp, {vm->objectProto});
    slotSet(sp, vm->sym.type, symbol(vm, "Sequence"));
    addMethods(sp, {
        {"size", T<s_size>}, {"at", T<s_at>}, {"..", T<s_concat>}, {"append", T<s_append>}, {"appendSeq", T<s_appendSeq>},
        {"atPut", T<s_atPut>}, {"asString", T<s_asString>}, {"asSymbol", T<s_asSymbol>}, {"asMutable", T<s_asMutable>},
        {"isMutable", T<s_isMutable>}, {"isSymbol", T<s_isSymbol>}, {"asNumber", T<s_asNumber>}, {"==", T<s_eq>},
        {"!=", T<s_ne>}, {"compare", T<s_compare>}, {"<", T<s_lessThan>}, {">", T<s_greaterThan>}, {"print", T<s_print>},
        {"println", T<s_println>}, {"asUppercase", T<mapBytes<std::toupper>>}, {"asLowercase", T<mapBytes<std::tolower>>},
        {"asCapitalized", T<s_asCapitalized>}, {"split", T<s_split>}, {"splitNoEmpties", T<s_splitNoEmpties>},
        {"findSeq", T<s_findSeq>}, {"reverseFindSeq", T<s_reverseFindSeq>}, {"contains", T<s_contains>},
        {"containsSeq", T<s_containsSeq>}, {"beginsWithSeq", T<s_beginsWithSeq>}, {"endsWithSeq", T<s_endsWithSeq>},
        {"replaceSeq", T<s_replaceSeq>}, {"removeSeq", T<s_removeSeq>}, {"strip", T<s_strip>}, {"lstrip", T<s_lstrip>},
        {"rstrip", T<s_rstrip>}, {"slice", T<s_exSlice>}, {"exSlice", T<s_exSlice>}, {"inclusiveSlice", T<s_inclusiveSlice>},
        {"reverse", T<s_reverse>}, {"foreach", T<s_foreach>}, {"isEmpty", T<s_isEmpty>}, {"interpolate", T<s_interpolate>},
        {"repeated", T<s_repeated>}, {"alignLeft", T<s_alignLeft>}, {"alignRight", T<s_alignRight>}, {"asList", T<s_asList>},
        {"asHex", T<s_asHex>}, {"occurancesOfSeq", T<s_occurancesOfSeq>}, {"beforeSeq", T<s_beforeSeq>},
        {"afterSeq", T<s_afterSeq>}, {"itemType", T<s_itemType>}, {"encoding", T<s_encoding>},
        {"setItemType", T<s_setItemType>}, {"setEncoding", T<s_setEncoding>}, {"with", T<s_with>},
        {"fromBase", T<s_fromBase>}, {"toBase", T<s_toBase>}, {"setSize", T<s_setSize>}, {"copy", T<s_copy>},
        {"uppercase", T<s_uppercaseInPlace>}, {"lowercase", T<s_lowercaseInPlace>}, {"hash", T<s_hash>},
        {"asJson", T<s_asJson>}, {"capitalize", T<s_capitalize>}, {"replaceFirstSeq", T<s_replaceFirstSeq>},
        {"atInsertSeq", T<s_atInsertSeq>}, {"removeAt", T<s_removeAt>}, {"removeSlice", T<s_removeSlice>},
        {"removeLast", T<s_removeLast>}, {"removePrefix", T<s_removePrefix>}, {"removeSuffix", T<s_removeSuffix>},
        {"empty", T<s_empty>}, {"reverseInPlace", T<s_reverseInPlace>}, {"alignCenter", T<s_alignCenter>},
        {"lastPathComponent", T<s_lastPathComponent>}, {"pathExtension", T<s_pathExtension>},
        {"itemSize", T<s_itemSize>}, {"sizeInBytes", T<s_sizeInBytes>},
    });
    slotSet(vm->core, symbol(vm, "Sequence"), sp);
    slotSet(vm->core, symbol(vm, "String"), sp);
}

}  // namespace iovm
