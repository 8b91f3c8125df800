// Sequence storage as the engine keeps it: UArrays, the text encodings and
// the conversions between them, new Sequences and interned symbols.
#include "eval.hpp"
#include "text.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace iovm {

// ---- UArray -----------------------------------------------------------------

namespace {

// New arrays keep their first bytes in the same block as the header.
uint8_t *inlineBytes(UArray *u) { return reinterpret_cast<uint8_t *>(u + 1); }

// Gathers the bits of the whole text and tests them once at the end. Leftover bytes land in the
// low byte of high, which the mask also covers. An empty text counts as ascii.
bool allAscii(std::string_view s) {
    const char *p = s.data();
    size_t n = s.size();
    uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        high |= w;
    }
    for (; n; p++, n--) high |= uint8_t(*p);
    return !(high & 0x8080808080808080ull);
}

}  // namespace

// An array of n bytes, not yet written but for the terminator.
static UArray *allocUArray(size_t n) {
    // The extra byte is for the terminator, which neither size nor capacity includes.
    UArray *u = static_cast<UArray *>(std::malloc(sizeof(UArray) + n + 1));
    if (!u) throw std::bad_alloc();
    u->size = n;
    u->capacity = n;
    u->bytes = inlineBytes(u);
    u->bytes[n] = 0;
    u->itemType = CTYPE_uint8_t;
    u->encoding = CENCODING_ASCII;
    u->immutable = false;
    // Both pointers must be null from the start: uaFree reads them, even for an array that was
    // never given to a heap.
    u->text = nullptr;
    u->owner = nullptr;
    return u;
}

// Marks the copy as ascii bytes whatever s holds; callers with other text or item types set
// itemType and encoding afterwards.
UArray *newUArray(std::string_view s) {
    UArray *u = allocUArray(s.size());
    if (!s.empty()) std::memcpy(u->bytes, s.data(), s.size());
    return u;
}

// The bytes the array's blocks take, as its owner's heap counts them.
static size_t storageOf(const UArray *u) { return sizeof(UArray) + u->capacity + 1; }

// Charges first, so that if chargeStorage raises, the array has no owner and uaFree subtracts
// nothing. Call it once the array has its final first size: growth before this point is not
// charged, growth after it is charged by uaReserve.
void ownStorage(Vm *vm, UArray *u) {
    chargeStorage(vm, storageOf(u));
    u->owner = vm;
    vm->sequenceBytes += storageOf(u);
}

void uaFree(UArray *u) {
    if (!u) return;
    // Must run while u is still readable, and subtracts what the current capacity counts for, so
    // any change of capacity on an owned array has to adjust sequenceBytes too.
    if (u->owner) u->owner->sequenceBytes -= storageOf(u);
    // Inline bytes belong to the header's block and go with it; bytes moved out by uaReserve have
    // a block of their own.
    if (u->bytes != inlineBytes(u)) std::free(u->bytes);
    delete u->text;
    std::free(u);
}

// Drops the cached UTF-8 form of an immutable array after its contents are written. A mutable
// array can keep its string, since wideText compares it with a fresh one at each request.
void uaTouched(UArray *u) {
    if (u->text && u->immutable) {
        delete u->text;
        u->text = nullptr;
    }
}

static void uaReserve(UArray *u, size_t n) {
    if (n <= u->capacity) return;
    // At least doubles, so repeated appends copy little: from capacity 10, a request for 11 gives
    // 20 and a request for 50 gives 50.
    size_t cap = std::max(n, u->capacity * 2);
    size_t before = 0;
    if (Vm *vm = u->owner) {
        before = storageOf(u);
        chargeStorage(vm, cap - u->capacity);  // may raise; u is unchanged then
    }
    uint8_t *b;
    // Inline bytes sit in the middle of a malloc block and cannot be passed to realloc, so the
    // first growth copies them out, terminator included.
    if (u->bytes == inlineBytes(u)) {
        b = static_cast<uint8_t *>(std::malloc(cap + 1));
        if (b) std::memcpy(b, u->bytes, u->size + 1);
    } else {
        b = static_cast<uint8_t *>(std::realloc(u->bytes, cap + 1));
    }
    if (!b) throw std::bad_alloc();
    u->bytes = b;
    u->capacity = cap;
    // Added after capacity is updated, so the difference equals the amount charged above.
    if (Vm *vm = u->owner) vm->sequenceBytes += storageOf(u) - before;
}

// n is in bytes, not items. New bytes read as zero; shrinking keeps the capacity. The cached text
// is left alone, so callers that change contents call uaTouched themselves.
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

size_t itemSize(const UArray *u) { return itemSizeOf(u->itemType); }

// i counts items, so item 3 of a uint16 array is read from bytes 6 and 7; the caller keeps it in
// range. 64-bit integers beyond 2^53 may be rounded in the double.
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

// Gives integers that setItem then cuts to the item's width. NaN becomes 0, and values near or
// past the int64 limits, infinities included, are pinned to those limits because converting them
// directly would be undefined.
int64_t wrapped(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18 || d <= -9.2e18) return d > 0 ? INT64_MAX : INT64_MIN;
    return int64_t(d);
}

void setItem(UArray *u, size_t i, double d) {
    uint8_t *p = u->bytes + i * itemSize(u);
    // Writes as many bytes as the argument's type has, so the cast in each case below decides the
    // width stored.
    auto put = [p](auto v) { std::memcpy(p, &v, sizeof v); };
    switch (u->itemType) {
    // Keeps the low 8 bits: 300 is stored as 44 and -1 as 255.
    case CTYPE_uint8_t: put(uint8_t(wrapped(d))); break;
    case CTYPE_int8_t: put(int8_t(wrapped(d))); break;
    case CTYPE_uint16_t: put(uint16_t(wrapped(d))); break;
    case CTYPE_int16_t: put(int16_t(wrapped(d))); break;
    case CTYPE_uint32_t: put(uint32_t(wrapped(d))); break;
    case CTYPE_int32_t: put(int32_t(wrapped(d))); break;
    // Values above the int64 range need their own path, as wrapped would pin them. Negatives wrap,
    // so -1 stores the largest uint64, and 2^64 or more is pinned to that same maximum.
    case CTYPE_uint64_t: put(d <= 0 ? uint64_t(wrapped(d)) : d >= 1.8446744073709552e19 ? ~uint64_t(0) : uint64_t(d)); break;
    case CTYPE_int64_t: put(wrapped(d)); break;
    case CTYPE_float32_t: put(float(d)); break;
    case CTYPE_float64_t: put(d); break;
    case CTYPE_uintptr_t: put(uintptr_t(d >= 0 && d < 1.8e19 ? uint64_t(d) : 0)); break;
    }
}

void appendItem(UArray *u, double d) {
    // Taken before the resize, this is the index of the new last item.
    size_t n = itemCount(u);
    uaResize(u, (n + 1) * itemSize(u));
    setItem(u, n, d);
    uaTouched(u);
}

// ---- objects ------------------------------------------------------------------

static void seqFree(void *p) { uaFree(UA(static_cast<IoObject *>(p))); }

static void *seqClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    UArray *src = UA(proto);
    if (src && src->immutable) return proto;  // a symbol's clone is itself
    IoObject *s = allocObject(vm, vm->tags.sequence);
    setProtos(s, {proto});
    // The clone gets its own mutable copy of the bytes; a proto without an array gives an empty
    // one. newUArray labels the copy as ascii bytes, so the source's type and encoding are set
    // again below.
    UArray *u = newUArray(src ? std::string_view(reinterpret_cast<char *>(src->bytes), src->size) : "");
    if (src) {
        u->itemType = src->itemType;
        u->encoding = src->encoding;
    }
    setDataPtr(s, u);
    ownStorage(vm, u);
    return s;
}

IoTag *newSequenceTag(Vm *vm) { return newTag(vm, "Sequence", seqClone, seqFree, nullptr); }

// Mutable results hold the bytes as given (ascii or utf8); immutable ones are
// stored as a literal of that text would be.
IoObject *newSeq(Vm *vm, std::string_view s, bool immutable) {
    IoObject *o = allocObject(vm, vm->tags.sequence);
    setProtos(o, {vm->sequenceProto});
    UArray *u = newUArray(s);
    if (!allAscii(s)) {
        // An immutable "é" becomes one 16-bit item in UCS2, while a mutable one keeps its two
        // UTF-8 bytes. Any growth in setText happens before ownStorage, which then charges the
        // final capacity.
        if (immutable) setText(u, s);
        else u->encoding = CENCODING_UTF8;
    }
    u->immutable = immutable;
    setDataPtr(o, u);
    ownStorage(vm, u);
    return o;
}

// o, a new immutable Sequence whose text hashes to h, as the symbol of its text.
static IoObject *interned(Vm *vm, IoObject *o, uint32_t h) {
    setFlag(o, IOOBJECT_ISSYMBOL, true);
    vm->symbolTable.insert(o, h);
    return o;
}

IoObject *symbol(Vm *vm, std::string_view s) {
    // One hash serves both the lookup and the insertion. It is taken over the bytes of s as given,
    // not over the form newSeq stores.
    uint32_t h = SymbolTable::hashText(s);
    if (IoObject *existing = vm->symbolTable.find(s, h)) {
        // An existing symbol may be held by garbage only: keep it for the caller.
        retain(vm, existing);
        return existing;
    }
    return interned(vm, newSeq(vm, s, true), h);
}

// From this length on, joinedSymbol copies the bytes once.
constexpr size_t kLongText = 256;

IoObject *joinedSymbol(Vm *vm, std::string_view a, std::string_view b) {
    size_t n = a.size() + b.size();
    if (n < kLongText) {
        std::string r;
        r.reserve(n);
        r.append(a).append(b);
        return symbol(vm, r);
    }
    // long texts are copied once, into the array the symbol keeps
    std::unique_ptr<UArray, void (*)(UArray *)> u(allocUArray(n), uaFree);
    // Until it is released below, u frees the array on the early returns, where an existing symbol
    // or a newly built Sequence is handed back instead.
    std::memcpy(u->bytes, a.data(), a.size());
    std::memcpy(u->bytes + a.size(), b.data(), b.size());
    std::string_view text(reinterpret_cast<char *>(u->bytes), n);
    uint32_t h = SymbolTable::hashText(text);
    if (IoObject *existing = vm->symbolTable.find(text, h)) return retain(vm, existing);
    // Immutable text past ascii may be stored in wider items, so these joined bytes can't serve as
    // the symbol's array, and newSeq builds another from them.
    if (!allAscii(text)) return interned(vm, newSeq(vm, text, true), h);
    IoObject *o = allocObject(vm, vm->tags.sequence);
    setProtos(o, {vm->sequenceProto});
    // allocUArray already set ascii and byte items, which fits the text checked above; the
    // immutable mark is what is left to set.
    u->immutable = true;
    setDataPtr(o, u.get());
    // By now o holds the array, so u gives it up and does not free it a second time.
    ownStorage(vm, u.release());
    return interned(vm, o, h);
}

// Text that a literal would store the same way is interned; other item types
// and encodings give an immutable copy.
IoObject *toSymbol(Vm *vm, IoObject *seq) {
    if (hasFlag(seq, IOOBJECT_ISSYMBOL)) return seq;
    UArray *u = UA(seq);
    if (u->encoding != CENCODING_NUMBER && !isFloatType(u->itemType)) {
        IoObject *s = symbol(vm, sv(seq));
        UArray *su = UA(s);
        u = UA(seq);
        // The symbol is returned only if it stores the very same items. A mutable UTF-8 buffer
        // holding "é" fails here, as its symbol is in UCS2, and gets the copy below. That copy is
        // not entered in the symbol table, so two calls give two objects.
        if (su->encoding == u->encoding && su->itemType == u->itemType && su->size == u->size &&
            std::memcmp(su->bytes, u->bytes, u->size) == 0)
            return s;
    }
    return like(vm, seq, {reinterpret_cast<char *>(u->bytes), u->size}, true);
}

// Meant to run before a method writes to self; the name is printed by length because it comes as a
// view.
void mutableOnly(Vm *vm, IoObject *self, IoObject *m) {
    if (UA(self)->immutable)
        raise(vm, m, "'%.*s' cannot be called on an immutable Sequence", int(nameOf(m).size()), nameOf(m).data());
}

// bytes are raw items in self's type, not text to convert, so their length should be a whole
// number of items. The new object's proto is sequenceProto, not self.
IoObject *like(Vm *vm, IoObject *self, std::string_view bytes, bool immutable) {
    IoObject *o = allocObject(vm, vm->tags.sequence);
    setProtos(o, {vm->sequenceProto});
    UArray *u = newUArray(bytes);
    u->itemType = UA(self)->itemType;
    u->encoding = UA(self)->encoding;
    u->immutable = immutable;
    setDataPtr(o, u);
    ownStorage(vm, u);
    return o;
}

// Float items print with six decimals, so 1.5 and 2 give "1.500000, 2.000000"; others go through
// formatNumber. No items give an empty string.
std::string printedItems(const UArray *u) {
    std::string out;
    char buf[64];
    for (size_t i = 0; i < itemCount(u); i++) {
        if (i) out += ", ";
        if (isFloatType(u->itemType)) {
            std::snprintf(buf, sizeof buf, "%f", itemAt(u, i));
            out += buf;
        } else {
            out += formatNumber(itemAt(u, i));
        }
    }
    return out;
}

// ---- text encodings --------------------------------------------------------

std::vector<uint32_t> decodeUtf8(std::string_view s, bool *valid) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    if (valid) *valid = true;
    auto p = reinterpret_cast<const utf8proc_uint8_t *>(s.data());
    size_t i = 0;
    while (i < s.size()) {
        if (p[i] < 0x80) {
            out.push_back(p[i++]);
            continue;
        }
        utf8proc_int32_t c;
        utf8proc_ssize_t n = utf8proc_iterate(p + i, utf8proc_ssize_t(s.size() - i), &c);
        if (n <= 0) {
            if (valid) *valid = false;
            out.push_back(p[i++]);
        } else {
            out.push_back(uint32_t(c));
            i += size_t(n);
        }
    }
    return out;
}

std::string encodeUtf8(const std::vector<uint32_t> &cps) {
    std::string out;
    out.reserve(cps.size());
    utf8proc_uint8_t buf[4];
    for (uint32_t c : cps) {
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // The range test comes before the cast to a signed type. A value that cannot be encoded is
        // written as U+FFFD, so the output has a character for each input value.
        utf8proc_ssize_t n = c <= 0x10FFFF ? utf8proc_encode_char(utf8proc_int32_t(c), buf) : 0;
        if (n <= 0) n = utf8proc_encode_char(0xFFFD, buf);
        out.append(reinterpret_cast<char *>(buf), size_t(n));
    }
    return out;
}

std::vector<uint32_t> codePoints(const UArray *u) {
    if (u->encoding == CENCODING_UTF8 && u->itemType == CTYPE_uint8_t)
        return decodeUtf8({reinterpret_cast<const char *>(u->bytes), u->size});
    size_t n = itemCount(u);
    std::vector<uint32_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        double d = itemAt(u, i);
        // Items of any number type can arrive here: fractions are cut off, and negative, NaN or
        // too large values become U+FFFD.
        uint32_t c = d >= 0 && d <= 4294967295.0 ? uint32_t(d) : 0xFFFD;
        // a UTF-16 pair made by asUCS2
        if (u->encoding == CENCODING_UCS2 && c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
            uint32_t lo = uint32_t(itemAt(u, i + 1));
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Joins the pair and skips its second half: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600. A half without its partner is passed on as it is.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i++;
            }
        }
        out.push_back(c);
    }
    return out;
}

// The largest code point decides for the whole text. The step to UCS4 comes at 0x800, so U+20AC
// selects UCS4 although it would fit 16 bits. An empty list gives ascii.
CENCODING narrowestEncoding(const std::vector<uint32_t> &cps) {
    uint32_t top = 0;
    for (uint32_t c : cps) top = std::max(top, c);
    return top < 0x80 ? CENCODING_ASCII : top < 0x800 ? CENCODING_UCS2 : CENCODING_UCS4;
}

CTYPE typeForEncoding(CENCODING e, CTYPE current) {
    switch (e) {
    case CENCODING_UCS2: return CTYPE_uint16_t;
    case CENCODING_UCS4: return CTYPE_uint32_t;
    case CENCODING_NUMBER: return current;
    default: return CTYPE_uint8_t;
    }
}

// Replaces the contents with cps in encoding e, which the caller must choose wide enough: with
// ascii, setItem would keep just the low byte, turning 0x141 into 0x41.
void storeText(UArray *u, const std::vector<uint32_t> &cps, CENCODING e) {
    if (e == CENCODING_UTF8) {
        std::string s = encodeUtf8(cps);
        uaResize(u, 0);
        uaAppend(u, s.data(), s.size());
        u->itemType = CTYPE_uint8_t;
        u->encoding = CENCODING_UTF8;
        uaTouched(u);
        return;
    }
    std::vector<uint32_t> units;
    const std::vector<uint32_t> *src = &cps;
    if (e == CENCODING_UCS2) {  // characters past U+FFFF become UTF-16 pairs
        bool wide = false;
        for (uint32_t c : cps) wide |= c > 0xFFFF;
        if (wide) {
            for (uint32_t c : cps) {
                if (c > 0xFFFF && c <= 0x10FFFF) {
                    // For 0x1F600 the offset is 0xF600: its top bits, 0x3D, give D83D and its low
                    // ten, 0x200, give DE00. codePoints reverses this.
                    units.push_back(0xD800 + ((c - 0x10000) >> 10));
                    units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    units.push_back(c > 0xFFFF ? 0xFFFD : c);
                }
            }
            src = &units;
        }
    }
    // The type must be set before the resize and the loop, as setItem takes the item width from
    // it.
    u->itemType = typeForEncoding(e, u->itemType);
    u->encoding = e;
    uaResize(u, src->size() * itemSizeOf(u->itemType));
    for (size_t i = 0; i < src->size(); i++) setItem(u, i, (*src)[i]);
    uaTouched(u);
}

// utf8 must not view u's own bytes, because the resize to 0 writes a terminator over the first
// one.
void setText(UArray *u, std::string_view utf8) {
    bool ascii = true;
    for (unsigned char c : utf8) ascii &= c < 0x80;
    if (!ascii) {
        bool valid;
        std::vector<uint32_t> cps = decodeUtf8(utf8, &valid);
        // Invalid UTF-8 skips this and is kept byte for byte below, labelled as UTF-8.
        if (valid) return storeText(u, cps, narrowestEncoding(cps));
    }
    uaResize(u, 0);
    uaAppend(u, utf8.data(), utf8.size());
    u->itemType = CTYPE_uint8_t;
    u->encoding = ascii ? CENCODING_ASCII : CENCODING_UTF8;
    uaTouched(u);
}

// Prepares u to take in o's text without loss, and does not narrow it. An ascii "abc" meeting a
// UTF-8 "é" becomes UCS2, 6 bytes long. A u in UTF-8 or number encoding is left as it is.
void widenFor(UArray *u, const UArray *o) {
    if (u->encoding != CENCODING_ASCII && !isWide(u->encoding)) return;
    CENCODING want = o->encoding;
    if (o->encoding == CENCODING_UTF8) {
        bool ascii = true;
        for (size_t i = 0; i < o->size && ascii; i++) ascii = o->bytes[i] < 0x80;
        // UTF-8 says nothing about the width needed, so it is worked out from the code points, but
        // plain ascii is spotted first to avoid decoding.
        want = ascii ? CENCODING_ASCII : narrowestEncoding(codePoints(o));
    }
    if (!isWide(want)) return;
    if (want == CENCODING_UCS2 && u->encoding == CENCODING_UCS4) return;
    if (want == u->encoding) return;
    storeText(u, codePoints(u), want);
}

// The UTF-8 form of fixed-width text or number items, kept with the array: a symbol's never
// changes, a buffer's is rebuilt at each request.
std::string_view wideText(UArray *u) {
    // The view points into u->text, so it lasts until uaTouched drops the string, uaFree deletes
    // it, or a later call on a changed buffer replaces it. Equal text is not reassigned, which
    // leaves earlier views valid.
    if (u->text && u->immutable) return *u->text;
    std::string s = u->encoding == CENCODING_NUMBER || isFloatType(u->itemType) ? printedItems(u)
                                                                                 : encodeUtf8(codePoints(u));
    if (!u->text) u->text = new std::string(std::move(s));
    else if (*u->text != s) *u->text = std::move(s);
    return *u->text;
}

}  // namespace iovm
