// Sequence: the methods of arrays of machine items with an item type and an
// encoding (text.cpp keeps their storage and the symbols).
#include "seq.hpp"
#include "each.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>

namespace iovm {

namespace {

// Implements the methods of Sequence over a byte array whose item type and encoding say how the
// bytes are read. Methods with two operands first bring the other one to the receiver's item type
// with itemsFor, widening the receiver when they add text, and then compare or copy bytes on item
// boundaries. Methods that change the receiver pass mutableOnly before they write. Views from raw
// point into the array's storage, so bytes needed after a resize are copied first. initSequence
// makes the proto and must run before initSequenceMethods, which fills it.
std::string_view raw(IoObject *s) { return rawBytes(s); }

// The items of a, as bytes of u's item type. *fits turns false when a value
// does not survive the cast (such items can match nothing in u).
std::string itemsFor(const UArray *u, const UArray *a, bool *fits = nullptr) {
    if (fits) *fits = true;
    if (a->itemType == u->itemType) return std::string(reinterpret_cast<const char *>(a->bytes), a->size);
    // A shallow copy of u pointed at out's buffer: setItem then writes with u's item type while u
    // itself stays untouched.
    UArray tmp = *u;
    std::string out(itemCount(a) * itemSize(u), '\0');
    tmp.bytes = reinterpret_cast<uint8_t *>(out.data());
    for (size_t i = 0; i < itemCount(a); i++) {
        double v = itemAt(a, i);
        setItem(&tmp, i, v);
        // Reading the item back shows whether it survived. 300 stored in a uint8 item does not
        // come back as 300, so *fits turns false.
        if (fits && itemAt(&tmp, i) != v) *fits = false;
    }
    return out;
}

// Byte offset of needle in hay at or after from, on an item boundary.
size_t findAligned(std::string_view hay, std::string_view needle, size_t from, size_t w) {
    if (from > hay.size()) return std::string_view::npos;
    // A hit between item boundaries is no match. With two-byte items, the bytes 61 00 are found at
    // offset 1 of 00 61 00 62, straddling two items, so the search goes on from offset 2.
    size_t p = hay.find(needle, from);
    while (p != std::string_view::npos && p % w) p = hay.find(needle, p + 1);
    return p;
}

// Last byte offset of needle starting at or before last, on an item boundary.
size_t rfindAligned(std::string_view hay, std::string_view needle, size_t last, size_t w) {
    // Mirrors findAligned: a hit off a boundary sends the search one byte to the left.
    size_t p = hay.rfind(needle, last);
    while (p != std::string_view::npos && p % w) p = p ? hay.rfind(needle, p - 1) : std::string_view::npos;
    return p;
}

// The item type and encoding stay as they are. bytes must not point into self's own storage, which
// is emptied before the append; callers build the new contents in a separate string or object.
void setContents(IoObject *self, std::string_view bytes) {
    UArray *u = UA(self);
    uaResize(u, 0);
    uaAppend(u, bytes.data(), bytes.size());
    uaTouched(u);
}

// Appends the items of a (which may be u itself), widening text as needed.
// Makes room in a text receiver for the values of number items; float items
// make it a float32 number sequence (Io leaves it float32 of no encoding,
// which prints garbage).
void widenForItems(UArray *u, const UArray *a) {
    if (isFloatType(a->itemType) && !isFloatType(u->itemType)) {
        UArray target = *u;
        target.itemType = CTYPE_float32_t;
        // Converted while u still has its old item type, since the items are read through it. The
        // type and encoding change only after the new bytes are in place.
        std::string items = itemsFor(&target, u);
        uaResize(u, 0);
        uaAppend(u, items.data(), items.size());
        u->itemType = CTYPE_float32_t;
        u->encoding = CENCODING_NUMBER;
        return;
    }
    double most = 0;
    for (size_t i = 0; i < itemCount(a); i++) most = std::max(most, itemAt(a, i));
    // The largest value picks the narrowest text that can hold it: 200 needs nothing, 300 needs
    // ucs2 and 70000 needs ucs4.
    CENCODING want = most > 0xFFFF ? CENCODING_UCS4 : most > 0xFF ? CENCODING_UCS2 : CENCODING_ASCII;
    // Text is never narrowed here: a ucs4 receiver stays ucs4 when ucs2 would do.
    if (want == CENCODING_ASCII || want == u->encoding || (want == CENCODING_UCS2 && u->encoding == CENCODING_UCS4)) return;
    storeText(u, codePoints(u), want);
}

void appendArray(UArray *u, const UArray *a) {
    // A utf8 receiver keeps its encoding, and wide text is encoded to fit it instead of widening
    // the receiver.
    if (u->encoding == CENCODING_UTF8 && isWide(a->encoding)) {
        std::string s = encodeUtf8(codePoints(a));
        uaAppend(u, s.data(), s.size());
        return;
    }
    if (a->encoding != CENCODING_NUMBER) widenFor(u, a);
    else if (u->encoding == CENCODING_ASCII || isWide(u->encoding)) widenForItems(u, a);
    // Wide items hold code points, so utf8 must be decoded first. Copying it item by item would
    // turn a two-byte character into two characters.
    if (isWide(u->encoding) && a->encoding == CENCODING_UTF8) {
        std::vector<uint32_t> cps = codePoints(a);
        // Counted after the widening above, as the item size may have changed.
        size_t base = itemCount(u);
        uaResize(u, (base + cps.size()) * itemSize(u));
        for (size_t i = 0; i < cps.size(); i++) setItem(u, base + i, cps[i]);
    } else {
        // itemsFor makes a copy, so appending a Sequence to itself does not read storage that
        // uaAppend may be moving.
        std::string items = itemsFor(u, a);
        uaAppend(u, items.data(), items.size());
    }
    uaTouched(u);
}

void appendText(UArray *u, std::string_view utf8) {
    UArray *t = newUArray("");
    setText(t, utf8);
    try {
        appendArray(u, t);
    } catch (...) {
        // appendArray allocates and may throw, so the temporary array is freed on this path as
        // well.
        uaFree(t);
        throw;
    }
    uaFree(t);
}

// Appends o: a Sequence by its items, anything else by its asString text.
void appendObject(Vm *vm, IoObject *self, IoObject *o) {
    if (isSeq(vm, o)) return appendArray(UA(self), UA(o));
    // Taken before UA(self) is read, because asString may run code that changes self.
    std::string s = asString(vm, o);
    appendText(UA(self), s);
}

// Index argument, negative counting from the end, clamped to [0, size].
long clampIndex(double d, size_t size) {
    // NaN and huge values are handled before the cast, since converting a double out of long's
    // range is undefined. With 5 items, -2 becomes 3, -9 becomes 0 and 9 becomes 5.
    long i = std::isnan(d) ? 0 : d < -1e15 ? -long(size) - 1 : d > 1e15 ? long(size) : long(d);
    if (i < 0) i += long(size);
    if (i < 0) i = 0;
    if (i > long(size)) i = long(size);
    return i;
}

// Items [b, e) of the receiver as a new Sequence.
IoObject *itemSlice(Vm *vm, IoObject *self, size_t b, size_t e, bool immutable) {
    // Needs b <= e <= the item count: the subtraction is unsigned and would wrap. Callers clamp
    // their indexes first.
    size_t w = itemSize(UA(self));
    return like(vm, self, raw(self).substr(b * w, (e - b) * w), immutable);
}

IoObject *mutableCopy(Vm *vm, IoObject *self) { return like(vm, self, raw(self), false); }

IoObject *sequence_size(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), double(itemCount(UA(self)))); }

IoObject *sequence_at(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double d = argSize(vm, m, locals, 0);
    UArray *u = UA(self);
    // An index at or past the end gives nil rather than an error.
    if (!(d < double(itemCount(u)))) return nil(vm);
    return num(vm, itemAt(u, size_t(d)));
}

IoObject *sequence_concat(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    // Two plain texts are joined directly into a symbol, without the mutable copy used below.
    if (isPlainText(UA(self)) && (!isSeq(vm, o) || isPlainText(UA(o)))) {
        if (isSeq(vm, o)) return joinedSymbol(vm, sv(self), sv(o));
        std::string text = asString(vm, o);  // may run code that changes self
        return joinedSymbol(vm, sv(self), text);
    }
    // Items are copied, converted to the receiver's item type.
    IoObject *r = retain(vm, mutableCopy(vm, self));
    appendObject(vm, r, o);
    return toSymbol(vm, r);
}

IoObject *sequence_appendSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    mutableOnly(vm, self, m);
    // Arguments are evaluated one at a time, so the code of a later argument sees what the earlier
    // ones appended. A Number is added as its text: 65 appends "65".
    for (int i = 0; i < argCount(m); i++) appendObject(vm, self, argAt(vm, m, locals, i));
    return self;
}

IoObject *sequence_append(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    mutableOnly(vm, self, m);
    for (int i = 0; i < argCount(m); i++) {
        IoObject *o = argAt(vm, m, locals, i);
        // Here a Number is an item value, unlike in appendSeq: 65 appends the single item 65, the
        // letter A in text.
        if (isNum(vm, o)) appendItem(UA(self), NUM(o));
        else if (isSeq(vm, o)) appendArray(UA(self), UA(o));
        else argTypeError(vm, m, i, "Number", o);
    }
    return self;
}

IoObject *sequence_atPut(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double i = argNum(vm, m, locals, 0);
    double v = argNum(vm, m, locals, 1);
    mutableOnly(vm, self, m);
    UArray *u = UA(self);
    if (i < 0) raise(vm, m, "IoMessage_locals_sizetArgAt_ attempt to get size_t value from negative number %s", formatNumber(i).c_str());
    // An index equal to the size grows the Sequence by one item. A larger one changes nothing.
    if (i == double(itemCount(u))) appendItem(u, v);
    else if (i < double(itemCount(u))) setItem(u, size_t(i), v);
    uaTouched(u);
    return self;
}

IoObject *sequence_asSymbol(IoObject *self, IoObject *, IoObject *) { return toSymbol(vmOf(self), self); }
IoObject *sequence_asMutable(IoObject *self, IoObject *, IoObject *) { return mutableCopy(vmOf(self), self); }
IoObject *sequence_isMutable(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), !UA(self)->immutable); }
IoObject *sequence_isSymbol(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), UA(self)->immutable); }

// A leading number: blanks skipped, trailing text ignored, 0x reads hex.
double leadingNumber(std::string_view text) {
    // Copied because strtod and strtoull need a terminating NUL, which a view does not promise.
    std::string s(text);
    const char *p = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    char *end = nullptr;
    double d;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) d = double(std::strtoull(p + 2, &end, 16));
    else d = std::strtod(p, &end);
    // When nothing was read the result is NaN: "12abc" gives 12 and "abc" gives NaN.
    return end == p ? NAN : d;
}

IoObject *sequence_asNumber(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), leadingNumber(sv(self))); }

// Item values compared in order; a proper prefix is smaller.
int compareItems(const UArray *a, const UArray *b) {
    // Single bytes can go through memcmp, which compares them as unsigned, just as their item
    // values would compare. Other types are compared as doubles, so a uint8 and a uint16 Sequence
    // can be ordered.
    if (a->itemType == b->itemType && a->itemType == CTYPE_uint8_t) {
        int c = std::memcmp(a->bytes, b->bytes, std::min(a->size, b->size));
        if (c) return c < 0 ? -1 : 1;
        return a->size < b->size ? -1 : a->size > b->size ? 1 : 0;
    }
    size_t na = itemCount(a), nb = itemCount(b);
    for (size_t i = 0; i < std::min(na, nb); i++) {
        double x = itemAt(a, i), y = itemAt(b, i);
        if (x != y) return x < y ? -1 : 1;
    }
    return na < nb ? -1 : na > nb ? 1 : 0;
}

bool equalItems(const UArray *a, const UArray *b) {
    // With the same item type the bytes themselves must match. The encoding plays no part, so
    // equal bytes marked ascii and utf8 are equal.
    if (a->itemType == b->itemType) return a->size == b->size && std::memcmp(a->bytes, b->bytes, a->size) == 0;
    return itemCount(a) == itemCount(b) && compareItems(a, b) == 0;
}

IoObject *sequence_eq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = compareArg(vm, m, locals);
    return boolean(vm, isSeq(vm, o) && equalItems(UA(self), UA(o)));
}

IoObject *sequence_ne(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    return boolean(vm, !(isSeq(vm, o) && equalItems(UA(self), UA(o))));
}

IoObject *sequence_compare(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = compareArg(vm, m, locals);
    // Against anything but a Sequence the order is by address: steady while both objects live, but
    // with no meaning of its own.
    if (!isSeq(vm, o)) return num(vm, self < o ? -1 : 1);
    return num(vm, compareItems(UA(self), UA(o)));
}

// Vectors order item by item over the shorter length: -1 when every item is
// below or equal (not all equal), 1 when every one is above or equal, 0 when
// all are equal; nullopt when neither holds.
std::optional<int> vectorOrder(const UArray *a, const UArray *b) {
    // (1, 2) against (2, 2) leaves only le true and gives -1. (1, 3) against (2, 2) clears both
    // and gives nullopt. If either one is empty nothing is compared, and the answer is 0.
    bool le = true, ge = true;
    for (size_t i = 0; i < std::min(itemCount(a), itemCount(b)); i++) {
        double x = itemAt(a, i), y = itemAt(b, i);
        le &= x <= y;
        ge &= x >= y;
    }
    if (le && ge) return 0;
    if (le || ge) return le ? -1 : 1;
    return std::nullopt;
}

template <bool (*Test)(int)>
IoObject *compareOp(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argSeq(vm, m, locals, 0);
    UArray *a = UA(self), *b = UA(o);
    if (isFloatType(a->itemType) && isFloatType(b->itemType)) {
        std::optional<int> c = vectorOrder(a, b);
        // Vectors with no order answer false to all four operators, so for them "not <" does not
        // mean ">=".
        return boolean(vm, c && Test(*c));
    }
    return boolean(vm, Test(compareItems(a, b)));
}
// These are named functions because compareOp takes its test as a template argument. Each reads an
// order below, at or above zero.
bool lt(int c) { return c < 0; }
bool le(int c) { return c <= 0; }
bool gt(int c) { return c > 0; }
bool ge(int c) { return c >= 0; }

IoObject *sequence_print(IoObject *self, IoObject *, IoObject *) {
    printText(vmOf(self), sv(self));
    return self;
}

IoObject *sequence_println(IoObject *self, IoObject *, IoObject *) {
    printText(vmOf(self), std::string(sv(self)) + "\n");
    return self;
}

// Sends the stored bytes as they are, so a ucs2 Sequence prints two bytes for each item; print
// goes through sv instead.
IoObject *sequence_cPrint(IoObject *self, IoObject *, IoObject *) {
    printText(vmOf(self), raw(self));
    return self;
}

IoObject *sequence_linePrint(IoObject *self, IoObject *, IoObject *) {
    printText(vmOf(self), std::string(raw(self)) + "\n");
    return self;
}

// ASCII case, item by item, in any width.
void mapCase(UArray *u, size_t b, size_t e, bool upper) {
    // Changes the items in [b, e) that are ASCII letters and leaves others, accented letters
    // included, alone. The bounds are not checked here, so callers cut e to the item count.
    for (size_t i = b; i < e; i++) {
        double c = itemAt(u, i);
        if (upper && c >= 'a' && c <= 'z') setItem(u, i, c - 32);
        if (!upper && c >= 'A' && c <= 'Z') setItem(u, i, c + 32);
    }
    uaTouched(u);
}

IoObject *caseCopy(IoObject *self, bool upper, bool symbolResult) {
    Vm *vm = vmOf(self);
    IoObject *c = mutableCopy(vm, self);
    mapCase(UA(c), 0, itemCount(UA(c)), upper);
    if (!symbolResult) {
        UA(c)->immutable = UA(self)->immutable;
        return c;
    }
    return toSymbol(vm, c);
}

IoObject *sequence_asUppercase(IoObject *self, IoObject *, IoObject *) { return caseCopy(self, true, true); }
IoObject *sequence_asLowercase(IoObject *self, IoObject *, IoObject *) { return caseCopy(self, false, true); }
IoObject *sequence_asCapitalized(IoObject *self, IoObject *, IoObject *) {
    IoObject *c = mutableCopy(vmOf(self), self);
    // The min makes an empty receiver a no-op.
    mapCase(UA(c), 0, std::min<size_t>(1, itemCount(UA(c))), true);
    // The copy is returned as a symbol only when the receiver was immutable, so a buffer gives a
    // buffer.
    return UA(self)->immutable ? toSymbol(vmOf(self), c) : c;
}

IoObject *inPlaceCase(IoObject *self, IoObject *m, size_t n, bool upper) {
    mutableOnly(vmOf(self), self, m);
    // SIZE_MAX from uppercase and lowercase means the whole Sequence, and the min cuts it to the
    // real size.
    mapCase(UA(self), 0, std::min(n, itemCount(UA(self))), upper);
    return self;
}
IoObject *sequence_uppercase(IoObject *self, IoObject *, IoObject *m) { return inPlaceCase(self, m, SIZE_MAX, true); }
IoObject *sequence_lowercase(IoObject *self, IoObject *, IoObject *m) { return inPlaceCase(self, m, SIZE_MAX, false); }
IoObject *sequence_capitalize(IoObject *self, IoObject *, IoObject *m) { return inPlaceCase(self, m, 1, true); }

template <bool Upper>
IoObject *sequence_isCase(IoObject *self, IoObject *, IoObject *) {
    UArray *u = UA(self);
    // Looks for a letter of the wrong case, so text without letters, such as "123" or the empty
    // text, is both uppercase and lowercase.
    for (size_t i = 0; i < itemCount(u); i++) {
        double c = itemAt(u, i);
        if (Upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) return vmOf(self)->ioFalse;
    }
    return vmOf(self)->ioTrue;
}

// Lower-cased items, for comparisons that ignore ASCII case.
std::vector<double> foldedItems(const UArray *u) {
    // Items become doubles, so Sequences of different item types can be compared once folded.
    std::vector<double> out(itemCount(u));
    for (size_t i = 0; i < out.size(); i++) {
        double c = itemAt(u, i);
        out[i] = c >= 'A' && c <= 'Z' ? c + 32 : c;
    }
    return out;
}

IoObject *sequence_isEqualAnyCase(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argSeq(vm, m, locals, 0);
    return boolean(vm, foldedItems(UA(self)) == foldedItems(UA(o)));
}

IoObject *sequence_containsAnyCaseSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argSeq(vm, m, locals, 0);
    std::vector<double> a = foldedItems(UA(self)), b = foldedItems(UA(o));
    return boolean(vm, std::search(a.begin(), a.end(), b.begin(), b.end()) != a.end());
}

// ---- searching ------------------------------------------------------------------

// Item index of needle in self at or after item from, or npos.
size_t findIn(IoObject *self, IoObject *needle, size_t from) {
    UArray *u = UA(self);
    bool fits;
    std::string n = itemsFor(u, UA(needle), &fits);
    // Without this check an item cut to fit could match by accident: 0x144 cut to one byte is
    // 0x44, the letter D.
    if (!fits) return std::string_view::npos;
    size_t w = itemSize(u);
    // Callers count in items and the search in bytes, hence the multiplication here and the
    // division on return.
    size_t p = findAligned(raw(self), n, from * w, w);
    return p == std::string_view::npos ? p : p / w;
}

IoObject *sequence_findSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *needle = argSeq(vm, m, locals, 0);
    double fromArg = argCount(m) > 1 ? argNum(vm, m, locals, 1) : 0;
    // Clamped, so a negative start counts from the end and one past the end searches only the
    // empty tail.
    size_t from = size_t(clampIndex(fromArg, itemCount(UA(self))));
    size_t pos = findIn(self, needle, from);
    return pos == std::string_view::npos ? nil(vm) : num(vm, double(pos));
}

// The last occurrence starting before `from` (default: anywhere, from
// clamped to the size); an empty needle is found at `from`.
IoObject *sequence_reverseFindSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *needle = argSeq(vm, m, locals, 0);
    double fromArg = argCount(m) > 1 ? argNum(vm, m, locals, 1) : INFINITY;
    UArray *u = UA(self);
    size_t n = itemCount(u);
    double from = std::isnan(fromArg) ? 0 : std::min(std::max(fromArg, 0.0), double(n));
    bool fits;
    std::string nb = itemsFor(u, UA(needle), &fits);
    if (!fits) return nil(vm);
    size_t w = itemSize(u);
    // Answered here without a search. With no second argument, from is the size, so an empty
    // needle is found at the end.
    if (nb.empty()) return num(vm, std::floor(from));
    // In "abcabc", looking for "abc" without a start gives limit 7 and finds 3. Starting from 3,
    // the hit must begin at item 2 or earlier, so 0 is found. A start of 0 leaves no room and
    // gives nil.
    size_t limit = argCount(m) > 1 ? size_t(std::ceil(from)) : n + 1;  // starts below this item
    if (limit == 0) return nil(vm);
    size_t p = rfindAligned(raw(self), nb, (limit - 1) * w, w);
    return p == std::string_view::npos ? nil(vm) : num(vm, double(p / w));
}

IoObject *sequence_containsSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *needle = argSeq(vm, m, locals, 0);
    return boolean(vm, findIn(self, needle, 0) != std::string_view::npos);
}

IoObject *sequence_contains(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // Takes an item value, not a Sequence: "abc" contains 98, the code of b. containsSeq does the
    // search for text.
    double d = argNum(vm, m, locals, 0);
    UArray *u = UA(self);
    for (size_t i = 0; i < itemCount(u); i++)
        if (itemAt(u, i) == d) return vm->ioTrue;
    return vm->ioFalse;
}

IoObject *sequence_beginsWithSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *p = argSeq(vm, m, locals, 0);
    bool fits;
    std::string n = itemsFor(UA(self), UA(p), &fits);
    // substr cuts to what is there, so a receiver shorter than the prefix compares unequal. An
    // empty prefix matches, whereas endsWithSeq refuses an empty suffix.
    return boolean(vm, fits && raw(self).substr(0, n.size()) == n);
}

IoObject *sequence_endsWithSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *p = argSeq(vm, m, locals, 0);
    bool fits;
    std::string n = itemsFor(UA(self), UA(p), &fits);
    std::string_view s = raw(self);
    return boolean(vm, fits && !n.empty() && s.size() >= n.size() && s.substr(s.size() - n.size()) == n);
}

IoObject *sequence_occurancesOfSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *needle = argSeq(vm, m, locals, 0);
    bool fits;
    std::string n = itemsFor(UA(self), UA(needle), &fits);
    // An empty needle must stop here: the loop below moves on by the needle's size and would never
    // advance.
    if (n.empty() || !fits) return num(vm, 0);
    size_t w = itemSize(UA(self)), count = 0;
    std::string_view s = raw(self);
    // The search resumes after each hit, so overlaps are not counted: "aaaa" holds "aa" twice.
    for (size_t p = findAligned(s, n, 0, w); p != std::string_view::npos; p = findAligned(s, n, p + n.size(), w)) count++;
    return num(vm, double(count));
}

IoObject *sequence_beforeSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *needle = argSeq(vm, m, locals, 0);
    size_t pos = findIn(self, needle, 0);
    // Without a match the receiver itself comes back, not a copy. afterSeq answers nil in that
    // case.
    return pos == std::string_view::npos ? self : itemSlice(vm, self, 0, pos, UA(self)->immutable);
}

IoObject *sequence_afterSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *needle = argSeq(vm, m, locals, 0);
    size_t pos = findIn(self, needle, 0);
    if (pos == std::string_view::npos || UA(self)->size == 0) return nil(vm);
    // Starts just after the first match: "a/b/c" after "/" is "b/c".
    return itemSlice(vm, self, pos + itemCount(UA(needle)), itemCount(UA(self)), UA(self)->immutable);
}

// The text between the first `start` (nil or empty: the beginning) and the
// next `end` after it (nil: the end).
IoObject *sequence_betweenSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *a = argAt(vm, m, locals, 0);
    IoObject *b = argAt(vm, m, locals, 1);
    for (int i = 0; i < 2; i++) {
        IoObject *x = i ? b : a;
        if (x != nil(vm) && !isSeq(vm, x))
            raise(vm, m, "Nil or Sequence argument required for arg %d, not a %s", i, typeName(x).c_str());
    }
    size_t n = itemCount(UA(self)), start = 0, end = n;
    if (a != nil(vm)) {
        size_t p = findIn(self, a, 0);
        if (p == std::string_view::npos) return nil(vm);
        start = p + itemCount(UA(a));
    }
    if (b != nil(vm)) {
        // The search begins where the start marker ended, so an earlier end marker is ignored:
        // "]x[a]" between "[" and "]" is "a".
        end = findIn(self, b, start);
        if (end == std::string_view::npos) return nil(vm);
    }
    return itemSlice(vm, self, start, end, false);
}

IoObject *sequence_findSeqs(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *l = argList(vm, m, locals, 0);
    double fromArg = argCount(m) > 1 ? argNum(vm, m, locals, 1) : 0;
    size_t best = std::string_view::npos;
    IoObject *match = nullptr;
    for (size_t i = 0; i < LIST(l)->size(); i++) {
        IoObject *x = (*LIST(l))[i];
        if (!isSeq(vm, x)) raise(vm, m, "requires Sequences as arguments, not %ss", typeName(x).c_str());
        // The size is read afresh for each needle and the start clamped to it, so a negative start
        // counts from the end.
        size_t p = findIn(self, x, size_t(clampIndex(fromArg, itemCount(UA(self)))));
        // Strictly smaller, so when two needles match at the same place the first in the list
        // wins. npos is the largest size_t and never counts as better.
        if (p < best) {
            best = p;
            match = x;
        }
    }
    if (!match) return nil(vm);
    retain(vm, match);
    IoObject *r = newObject(vm, vm->objectProto);
    slotSet(r, symbol(vm, "index"), num(vm, double(best)));
    slotSet(r, symbol(vm, "match"), match);
    return r;
}

// ---- splitting and replacing -------------------------------------------------------

IoObject *sequence_split(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::vector<IoObject *> seps;
    for (int i = 0; i < argCount(m); i++) {
        IoObject *x = argAt(vm, m, locals, i);
        if (!isSeq(vm, x)) raise(vm, m, "requires Sequences as arguments, not %ss", typeName(x).c_str());
        if (UA(x)->size == 0) raise(vm, m, "empty string argument");
        seps.push_back(x);
    }
    std::vector<std::string> sepItems;
    if (seps.empty()) {
        // Without arguments, blanks separate. Each is converted to the receiver's item type, so
        // wide text splits as well.
        for (char c : std::string_view(" \t\n\r")) {
            UArray *t = newUArray(std::string_view(&c, 1));
            sepItems.push_back(itemsFor(UA(self), t));
            uaFree(t);
        }
    }
    for (IoObject *x : seps) {
        bool fits;
        std::string s = itemsFor(UA(self), UA(x), &fits);
        // A separator with an item the receiver's type cannot hold cannot occur in it, so it is
        // left out of the search.
        if (fits) sepItems.push_back(s);
    }
    size_t w = itemSize(UA(self));
    // The pieces are views into this copy, which must stay alive until the list has been filled.
    std::string s(raw(self));
    std::vector<std::string_view> pieces;
    size_t start = 0, i = 0;
    std::string_view sv_(s);
    while (i < s.size()) {
        size_t hit = 0;
        // The first separator that matches, in argument order, is taken, not the longest: with "a"
        // before "ab", "ab" never gets its turn.
        for (const std::string &sep : sepItems)
            if (sv_.substr(i, sep.size()) == sep) {
                hit = sep.size();
                break;
            }
        if (hit) {
            // Each separator closes a piece, so empty pieces inside are kept: "a,,b" gives "a", ""
            // and "b".
            pieces.push_back(sv_.substr(start, i - start));
            i += hit;
            start = i;
        } else {
            // Advancing one whole item keeps i on an item boundary.
            i += w;
        }
    }
    pieces.push_back(sv_.substr(start));
    // One trailing empty piece is dropped; a receiver that is just one
    // separator gives no piece at all.
    if (pieces.back().empty()) pieces.pop_back();
    // A receiver of "," makes two empty pieces. One was popped above and the other goes here. "a,"
    // keeps just "a".
    if (pieces.size() == 1 && pieces[0].empty()) pieces.clear();
    IoObject *l = retain(vm, newList(vm));
    for (std::string_view p : pieces) LIST(l)->push_back(like(vm, self, p, false));
    return l;
}

// Replaces every occurrence of from's items with to's, left to right.
void replaceAll(IoObject *self, IoObject *from, IoObject *to) {
    UArray *u = UA(self);
    bool fits;
    std::string f = itemsFor(u, UA(from), &fits);
    // An empty search text would match everywhere without moving on, and one that does not fit
    // cannot occur.
    if (f.empty() || !fits) return;
    // Copied because to may be self, whose storage the widening below can replace. tcopy then
    // carries to's type and encoding into widenFor.
    std::string t(raw(to));
    UArray *tu = UA(to);
    UArray *tcopy = newUArray(t);
    tcopy->itemType = tu->itemType;
    tcopy->encoding = tu->encoding;
    widenFor(u, tcopy);
    // Converted again, since the widening may have changed u's item type and the first f would
    // have the old width.
    f = itemsFor(u, UA(from));
    t = itemsFor(u, tcopy);
    uaFree(tcopy);
    size_t w = itemSize(u);
    std::string_view s = raw(self);
    std::string out;
    size_t i = 0;
    size_t found = 0;
    // Each search starts after the last match, and the new text goes to out, so replaced text is
    // not scanned again. Replacing "aa" by "b" in "aaa" gives "ba".
    for (size_t p = findAligned(s, f, 0, w); p != std::string_view::npos; p = findAligned(s, f, i, w)) {
        pollInterruptEvery(vmOf(self), ++found);
        out.append(s.substr(i, p - i));
        out += t;
        i = p + f.size();
    }
    // Nothing was found: a hit would have moved i past zero, as f is not empty. The contents need
    // no rewriting.
    if (i == 0 && out.empty()) return;
    out.append(s.substr(i));
    setContents(self, out);
}

IoObject *sequence_replaceSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *from = argSeq(vm, m, locals, 0);
    IoObject *to = argSeq(vm, m, locals, 1);
    mutableOnly(vm, self, m);
    replaceAll(self, from, to);
    return self;
}

IoObject *sequence_removeSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *from = argSeq(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    replaceAll(self, from, symbol(vm, ""));
    return self;
}

// Inserts a's items before item i.
void insertItems(IoObject *self, size_t i, const UArray *a) {
    UArray *u = UA(self);
    size_t w = itemSize(u);
    // The tail is saved before the receiver is cut at i. Inserting "X" at 1 in "abc" saves "bc",
    // cuts to "a" and appends both, giving "aXbc".
    UArray *tail = newUArray(raw(self).substr(i * w));
    tail->itemType = u->itemType;
    tail->encoding = u->encoding;
    // a may be self's own array, so its items are copied before the cut too.
    UArray *ins = newUArray({reinterpret_cast<const char *>(a->bytes), a->size});
    ins->itemType = a->itemType;
    ins->encoding = a->encoding;
    uaResize(u, i * w);
    appendArray(u, ins);
    // Goes through appendArray, not a byte copy, because inserting may have widened u while the
    // tail still has the old item type.
    appendArray(u, tail);
    uaFree(tail);
    uaFree(ins);
}

IoObject *sequence_replaceFirstSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *from = argSeq(vm, m, locals, 0);
    IoObject *to = argSeq(vm, m, locals, 1);
    double start = argCount(m) > 2 ? argNum(vm, m, locals, 2) : 0;
    mutableOnly(vm, self, m);
    size_t n = itemCount(UA(self));
    // The negated test also catches NaN. A start outside the Sequence leaves it unchanged.
    if (!(start >= 0 && start <= double(n))) return self;
    // An empty search text is found at start itself, so the replacement is simply inserted there.
    size_t pos = findIn(self, from, size_t(start));
    if (pos == std::string_view::npos) return self;
    size_t w = itemSize(UA(self)), len = itemCount(UA(from));
    std::string toBytes(raw(to));
    UArray *ins = newUArray(toBytes);
    ins->itemType = UA(to)->itemType;
    ins->encoding = UA(to)->encoding;
    // Both the replacement and the rest are copied before the cut below, since to may be self and
    // the cut drops the rest.
    std::string rest(raw(self).substr((pos + len) * w));
    uaResize(UA(self), pos * w);
    UArray *tail = newUArray(rest);
    tail->itemType = UA(self)->itemType;
    tail->encoding = UA(self)->encoding;
    appendArray(UA(self), ins);
    appendArray(UA(self), tail);
    uaFree(ins);
    uaFree(tail);
    return self;
}

IoObject *sequence_replaceMap(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *map = argAt(vm, m, locals, 0);
    if (tagOf(map) != vm->tags.map) argTypeError(vm, m, 0, "Map", map);
    mutableOnly(vm, self, m);
    for (size_t i = 0; i < MAP(map)->items.size(); i++) {
        auto [k, v] = MAP(map)->items[i];
        // An entry with a null key is an unused place in the map's table and is passed over.
        if (!k) continue;
        if (!isSeq(vm, v))
            raise(vm, m, "argument 0 to method 'replaceMap' must be a Map with Sequence values, not '%s'", typeName(v).c_str());
        // Pairs are applied one after another, each over the whole result so far, so a later key
        // can match text that an earlier pair put in.
        replaceAll(self, k, v);
    }
    return self;
}

IoObject *sequence_atInsertSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double i = argNum(vm, m, locals, 0);
    IoObject *o = argAt(vm, m, locals, 1);
    mutableOnly(vm, self, m);
    if (!isSeq(vm, o)) o = retain(vm, newSeq(vm, asString(vm, o), true));
    // An index equal to the size is allowed and appends. The check comes after asString, which may
    // run code that changes the size.
    if (!(i >= 0 && i <= double(itemCount(UA(self))))) raiseAssertion(vm, m, "insert index out of sequence bounds");
    insertItems(self, size_t(i), UA(o));
    return self;
}

IoObject *sequence_insertSeqEvery(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argSeq(vm, m, locals, 0);
    double every = argNum(vm, m, locals, 1);
    mutableOnly(vm, self, m);
    if (!(every > 0)) raiseAssertion(vm, m, "aNumberOfItems must be > 0");
    size_t n = itemCount(UA(self));
    if (every > double(n)) raiseAssertion(vm, m, "aNumberOfItems out of sequence bounds");
    size_t k = size_t(every);
    // Widened before the item size is read, because both the size check and the byte offsets below
    // use the new width.
    widenFor(UA(self), UA(o));
    size_t w = itemSize(UA(self));
    guardSize(vm, m, double(n / k) * double(itemCount(UA(o))) + double(n), w);
    std::string ins = itemsFor(UA(self), UA(o)), s(raw(self)), out;
    for (size_t i = 0; i < n; i += k) {
        out.append(s, i * w, std::min(k, n - i) * w);
        // Only a full group is followed by the insert: "abcde" with "-" every 2 gives "ab-cd-e",
        // and "abcdef" gives "ab-cd-ef-".
        if (i + k <= n) out += ins;
    }
    setContents(self, out);
    return self;
}

// Removes items [b, e) in place.
void eraseItems(IoObject *self, size_t b, size_t e) {
    UArray *u = UA(self);
    size_t w = itemSize(u);
    // The regions may overlap, hence memmove. Erasing [1, 3) from "abcdef" moves "def" to offset 1
    // and cuts two items, leaving "adef". Needs b <= e <= the item count.
    std::memmove(u->bytes + b * w, u->bytes + e * w, u->size - e * w);
    uaResize(u, u->size - (e - b) * w);
    uaTouched(u);
}

std::vector<double> setOfItems(Vm *vm, IoObject *m, IoObject *locals, bool given) {
    // Item values rather than bytes, so the set can be tested against a receiver of any item type.
    std::vector<double> set;
    if (given) {
        IoObject *c = argSeq(vm, m, locals, 0);
        for (size_t i = 0; i < itemCount(UA(c)); i++) set.push_back(itemAt(UA(c), i));
    } else {
        set = {' ', '\t', '\n', '\r'};
    }
    return set;
}

IoObject *stripImpl(IoObject *self, IoObject *locals, IoObject *m, bool left, bool right) {
    Vm *vm = vmOf(self);
    mutableOnly(vm, self, m);
    std::vector<double> set = setOfItems(vm, m, locals, argCount(m) > 0);
    UArray *u = UA(self);
    auto in = [&](size_t i) { return std::find(set.begin(), set.end(), itemAt(u, i)) != set.end(); };
    size_t b = 0, e = itemCount(u);
    if (left)
        while (b < e && in(b)) b++;
    if (right)
        while (e > b && in(e - 1)) e--;
    // The end goes first: erasing the front would shift the items and make e wrong.
    eraseItems(self, e, itemCount(u));
    eraseItems(self, 0, b);
    return self;
}

IoObject *sequence_strip(IoObject *self, IoObject *l, IoObject *m) { return stripImpl(self, l, m, true, true); }
IoObject *sequence_lstrip(IoObject *self, IoObject *l, IoObject *m) { return stripImpl(self, l, m, true, false); }
IoObject *sequence_rstrip(IoObject *self, IoObject *l, IoObject *m) { return stripImpl(self, l, m, false, true); }

// ---- slices -------------------------------------------------------------------------

// An inclusive end index: negative from the end, clamped.
long inclusiveEnd(double ed, long b, size_t n) {
    // Returns one past the last item kept. With 5 items, 2 gives 3, -1 gives 5 and -2 gives 4. NaN
    // gives b, an empty slice. The result can be negative, so callers compare it with b before
    // using it.
    long e = std::isnan(ed) ? b : ed < -1e15 ? 0 : ed > 1e15 ? long(n) : ed < 0 ? long(n) + long(ed) + 1 : long(ed) + 1;
    return std::min(e, long(n));
}

IoObject *sequence_exSlice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double bd = argNum(vm, m, locals, 0);
    double ed = argCount(m) > 1 ? argNum(vm, m, locals, 1) : INFINITY;
    size_t n = itemCount(UA(self));
    // The max turns an end before the beginning into an empty slice. "hello" from 1 to 3 is "el",
    // and from -3 is "llo".
    long b = clampIndex(bd, n), e = std::max(b, clampIndex(ed, n));
    return itemSlice(vm, self, size_t(b), size_t(e), UA(self)->immutable);
}

IoObject *sequence_slice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *label = MSG(m)->label;
    printText(vm, "Warning in " + std::string(label ? sv(label) : "?") + ": 'slice' is deprecated.  Use 'exSlice' instead.\n");
    return sequence_exSlice(self, locals, m);
}

IoObject *sequence_inclusiveSlice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double bd = argNum(vm, m, locals, 0);
    double ed = argCount(m) > 1 ? argNum(vm, m, locals, 1) : -1;
    size_t n = itemCount(UA(self));
    // The end item is included, so "hello" from 1 to 3 is "ell". Without a second argument the end
    // is -1, the last item.
    long b = clampIndex(bd, n), e = std::max(b, inclusiveEnd(ed, b, n));
    return itemSlice(vm, self, size_t(b), size_t(e), UA(self)->immutable);
}

IoObject *sequence_splitAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double d = argNum(vm, m, locals, 0);
    size_t n = itemCount(UA(self)), i = size_t(clampIndex(d, n));
    // Held while the second half is allocated. Splitting "hello" at 2 gives "he" and "llo".
    IoObject *a = retain(vm, toSymbol(vm, itemSlice(vm, self, 0, i, true)));
    IoObject *b = retain(vm, toSymbol(vm, itemSlice(vm, self, i, itemCount(UA(self)), true)));
    return newList(vm, {a, b});
}

void reverseItems(UArray *u) {
    size_t w = itemSize(u), n = itemCount(u);
    // Whole items are swapped, so the bytes inside a wide item keep their order. The middle one of
    // an odd count stays in place.
    for (size_t i = 0; i < n / 2; i++)
        std::swap_ranges(u->bytes + i * w, u->bytes + (i + 1) * w, u->bytes + (n - 1 - i) * w);
    uaTouched(u);
}

IoObject *sequence_reverse(IoObject *self, IoObject *, IoObject *) {
    IoObject *r = mutableCopy(vmOf(self), self);
    reverseItems(UA(r));
    return r;
}

IoObject *sequence_reverseInPlace(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    reverseItems(UA(self));
    return self;
}

IoObject *sequence_isEmpty(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), UA(self)->size == 0); }

IoObject *sequence_foreach(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    Each each(vm, m, locals, false, 1, "[Sequence foreach] requires 2 arguments");
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    // The size is read again on each turn because the body may shrink or grow the receiver.
    for (size_t i = 0; i < itemCount(UA(self)); i++) {
        rs.reset();
        result = each.run(i, num(vm, itemAt(UA(self), i)));
        if (loopEnds(vm, result)) break;
    }
    return result;
}

IoObject *sequence_repeated(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *a = argAt(vm, m, locals, 0);
    if (!isNum(vm, a)) raise(vm, m, "%s does not respond to 'repeat'", typeName(a).c_str());
    // A fraction rounds up, so 2.5 repeats three times. A negative count gives an empty result.
    double n = std::ceil(NUM(a));
    if (n < 0) n = 0;
    std::string_view s = raw(self);
    guardSize(vm, m, n * double(s.size()));
    std::string out;
    // An empty receiver passes the size check with any count, so it skips the loop rather than
    // spin through it.
    if (!s.empty()) {
        out.reserve(size_t(n) * s.size());
        for (size_t i = 0; i < size_t(n); i++) {
            pollInterruptEvery(vm, i + 1);
            out += s;
        }
    }
    return like(vm, self, out, false);
}

// The receiver padded to width items with repeats of pad (cut to fit).
IoObject *padded(IoObject *self, IoObject *locals, IoObject *m, int where) {
    Vm *vm = vmOf(self);
    double width = argNum(vm, m, locals, 0);
    IoObject *pad = argCount(m) > 1 ? argSeq(vm, m, locals, 1) : nullptr;
    // An empty pad would never fill anything and the loop in fill would not end, so it falls back
    // to a space.
    if (!pad || UA(pad)->size == 0) pad = symbol(vm, " ");
    retain(vm, pad);
    IoObject *r = mutableCopy(vm, self);
    UArray *u = UA(r);
    size_t n = itemCount(u);
    // Already wide enough, or width is NaN: the copy is returned without padding, and never cut.
    if (!(width > double(n))) return r;
    guardSize(vm, m, width, itemSize(u));
    widenFor(u, UA(pad));
    // Converted after the widening, so that pad and body have the same item size.
    std::string p = itemsFor(u, UA(pad));
    size_t w = itemSize(u), total = size_t(width) - n;
    auto fill = [&](size_t k) {
        // Repeats the pad past the length wanted, then cuts: three items of "ab" come from "abab"
        // as "aba".
        std::string f;
        while (f.size() < k * w) f += p;
        f.resize(k * w);
        return f;
    };
    std::string body(raw(r));
    // Alignment says where the text goes, so aligning left puts all the padding on the right. When
    // centred, an odd leftover item goes right: "x" in width 4 gets 1 on the left and 2 on the
    // right.
    size_t left = where < 0 ? 0 : where > 0 ? total : total / 2;
    setContents(r, fill(left) + body + fill(total - left));
    return r;
}

IoObject *sequence_alignLeft(IoObject *self, IoObject *l, IoObject *m) { return padded(self, l, m, -1); }
IoObject *sequence_alignRight(IoObject *self, IoObject *l, IoObject *m) { return padded(self, l, m, 1); }
IoObject *sequence_alignCenter(IoObject *self, IoObject *l, IoObject *m) { return padded(self, l, m, 0); }

// ---- item types and encodings ---------------------------------------------------------

const char *typeNames[] = {"uint8", "uint16", "uint32", "uint64", "int8", "int16", "int32", "int64",
                           "float32", "float64", "uintptr"};
// Both name tables are indexed by the enum values, so their order must follow CTYPE and CENCODING.
const char *encodingNames[] = {"ascii", "utf8", "ucs2", "ucs4", "number"};

IoObject *sequence_itemType(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), typeNames[UA(self)->itemType]); }
IoObject *sequence_encoding(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), encodingNames[UA(self)->encoding]); }

CTYPE typeNamed(Vm *vm, IoObject *m, std::string_view t) {
    // Stops before CTYPE_uintptr_t, so that name can be reported by itemType but not asked for.
    for (int i = 0; i < CTYPE_uintptr_t; i++)
        if (t == typeNames[i]) return CTYPE(i);
    raiseAssertion(vm, m, "invalid item type name");
}

// The encoding that goes with an item type: by its size, floats are numbers.
CENCODING encodingForType(CTYPE t) {
    if (isFloatType(t)) return CENCODING_NUMBER;
    // Size alone decides, whatever the sign: int16 and uint16 both go with ucs2, while eight-byte
    // integers are numbers.
    switch (itemSizeOf(t)) {
    case 1: return CENCODING_ASCII;
    case 2: return CENCODING_UCS2;
    case 4: return CENCODING_UCS4;
    default: return CENCODING_NUMBER;
    }
}

// After a change of item width: zero bytes complete the last item, so no byte is lost.
void padToItems(UArray *u) {
    size_t w = itemSize(u);
    // With four-byte items, 5 bytes grow to 8.
    if (u->size % w) uaResize(u, u->size + w - u->size % w);
    uaTouched(u);
}

IoObject *sequence_setItemType(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    mutableOnly(vm, self, m);
    CTYPE t = typeNamed(vm, m, sv(argSeq(vm, m, locals, 0)));
    UArray *u = UA(self);
    // The bytes are kept and merely read differently: "abcd" set to uint16 has 2 items.
    // convertToItemType keeps the values instead and would give 4 items.
    u->itemType = t;
    u->encoding = encodingForType(t);
    padToItems(u);
    return self;
}

IoObject *sequence_convertToItemType(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    CTYPE t = typeNamed(vm, m, sv(argSeq(vm, m, locals, 0)));
    mutableOnly(vm, self, m);
    UArray *u = UA(self);
    UArray target = *u;
    target.itemType = t;
    // Must come before u's type changes, since the items are read through the old one. target is a
    // struct copy that only lends its item type.
    std::string out = itemsFor(&target, u);
    u->itemType = t;
    // A number Sequence stays one whatever its new width. Text takes the encoding that matches the
    // new item size.
    if (u->encoding != CENCODING_NUMBER) u->encoding = encodingForType(t);
    setContents(self, out);
    return self;
}

IoObject *sequence_setEncoding(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    mutableOnly(vm, self, m);
    std::string_view t = sv(argSeq(vm, m, locals, 0));
    for (int i = 0; i <= CENCODING_NUMBER; i++)
        if (t == encodingNames[i]) {
            UArray *u = UA(self);
            u->encoding = CENCODING(i);
            // The item type follows the encoding, and the bytes stay as they are, so the number of
            // items may change.
            u->itemType = typeForEncoding(u->encoding, u->itemType);
            padToItems(u);
            return self;
        }
    raiseAssertion(vm, m, "invalid encoding name");
}

IoObject *sequence_itemSize(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), double(itemSize(UA(self)))); }
IoObject *sequence_sizeInBytes(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), double(UA(self)->size)); }

IoObject *sequence_asHex(IoObject *self, IoObject *, IoObject *) {
    UArray *u = UA(self);
    std::string out;
    char buf[24];
    for (size_t i = 0; i < itemCount(u); i++) {
        // At least two digits for each item, more for wide values: "AB" gives 4142 and a uint16
        // item 0x141 gives 141. The buffer has room for the 16 digits of a 64-bit value.
        std::snprintf(buf, sizeof buf, "%02llx", static_cast<unsigned long long>(wrapped(itemAt(u, i))));
        out += buf;
    }
    return newSeq(vmOf(self), out, false);
}

// ---- building new text ---------------------------------------------------------------

IoObject *sequence_with(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::vector<IoObject *> parts;
    // All arguments are evaluated and checked before the copy is made, so their code can still
    // change what gets copied.
    for (int i = 0; i < argCount(m); i++) parts.push_back(argSeq(vm, m, locals, i));
    IoObject *r = retain(vm, mutableCopy(vm, self));
    for (IoObject *p : parts) appendArray(UA(r), UA(p));
    // The result follows the receiver: a symbol from an immutable one, a buffer from a mutable
    // one.
    return UA(self)->immutable ? toSymbol(vm, r) : r;
}

IoObject *sequence_cloneAppendSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (!isSeq(vm, o) && !isNum(vm, o))
        raise(vm, m, "argument 0 to method 'cloneAppendSeq' must be a number or string, not a '%s'", typeName(o).c_str());
    IoObject *r = retain(vm, mutableCopy(vm, self));
    appendObject(vm, r, o);
    return toSymbol(vm, r);
}

IoObject *sequence_fromBase(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int base = int(argNum(vm, m, locals, 0));
    if (base < 2 || base > 36) raise(vm, m, "conversion from base %d not supported", base);
    std::string s(sv(self));
    char *end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, base);
    // The whole text must be a number in that base, where asNumber ignores what follows: "ff" in
    // base 16 is 255, while "fg" is refused.
    if (s.empty() || *end) raise(vm, m, "conversion of \"%s\" to base %d failed", s.c_str(), base);
    return num(vm, double(v));
}

IoObject *sequence_toBase(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int base = int(argNum(vm, m, locals, 0));
    if (base < 2 || base > 36) raise(vm, m, "conversion to base %d not supported", base);
    double d = leadingNumber(sv(self));
    uint64_t v = uint64_t(wrapped(std::isnan(d) ? 0 : d));
    std::string s;
    // A do loop, so zero still yields the digit 0. Digits come out lowest first and are put in
    // front: 10 in base 2 yields 0, 1, 0, 1 and reads 1010.
    do {
        int digit = int(v % uint64_t(base));
        s.insert(s.begin(), char(digit < 10 ? '0' + digit : 'a' + digit - 10));
        v /= uint64_t(base);
    } while (v);
    return newSeq(vm, s, false);
}

IoObject *interpolated(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // Without an argument, the embedded code runs in the caller's locals.
    IoObject *ctx = argCount(m) > 0 ? argAt(vm, m, locals, 0) : locals;
    std::string text(sv(self));  // the code run may change self
    std::string_view s = text;
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t open = s.find("#{", i);
        if (open == std::string_view::npos) break;
        // The first closing brace ends the code, so code that itself contains one is cut there.
        size_t close = s.find('}', open + 2);
        // Without a closing brace the rest is copied as plain text by the line after the loop.
        if (close == std::string_view::npos) break;
        out += s.substr(i, open - i);
        i = close + 1;
        if (close == open + 2) continue;  // an empty #{} is dropped
        // "a#{1+1}b" runs "1+1" and gives "a2b". The result is held because asString may run code
        // of its own.
        IoObject *v = retain(vm, doString(vm, s.substr(open + 2, close - open - 2), "interpolate", ctx));
        out += asString(vm, v);
    }
    out += s.substr(i);
    return symbol(vm, out);
}

IoObject *sequence_interpolate(IoObject *self, IoObject *locals, IoObject *m) { return interpolated(self, locals, m); }
IoObject *sequence_interpolateInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    IoObject *r = interpolated(self, locals, m);
    UArray *u = UA(self), *ru = UA(r);
    // The result's type and encoding are taken over with its bytes, since interpolated text can
    // need another encoding than the receiver had.
    u->itemType = ru->itemType;
    u->encoding = ru->encoding;
    setContents(self, raw(r));
    return self;
}

// ---- in-place changes ------------------------------------------------------------------

IoObject *sequence_setSize(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double n = argNum(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    guardSize(vm, m, n, itemSize(UA(self)));
    uaResize(UA(self), size_t(n) * itemSize(UA(self)));
    uaTouched(UA(self));
    return self;
}

IoObject *sequence_preallocateToSize(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double n = argNum(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    guardSize(vm, m, n, itemSize(UA(self)));
    UArray *u = UA(self);
    size_t keep = u->size, want = size_t(n) * itemSize(u);
    if (want > keep) {
        // Growing and shrinking back is meant to leave the room allocated; the size and the items
        // are the same afterwards.
        uaResize(u, want);
        uaResize(u, keep);
    }
    return self;
}

IoObject *sequence_copy(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *src = argSeq(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    std::string bytes(raw(src));  // src may be self
    // The type comes along with the bytes, so the receiver may change its item type and encoding.
    UA(self)->itemType = UA(src)->itemType;
    UA(self)->encoding = UA(src)->encoding;
    setContents(self, bytes);
    return self;
}

IoObject *sequence_removeAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double i = argNum(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    size_t n = itemCount(UA(self));
    // Past the end there is nothing to remove. A negative index counts from the end: -1 removes
    // the last item, and one too far back removes the first.
    if (i >= double(n) || n == 0) return self;
    size_t k = size_t(clampIndex(i, n));
    eraseItems(self, k, k + 1);
    return self;
}

IoObject *sequence_removeSlice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double bd = argNum(vm, m, locals, 0);
    double ed = argNum(vm, m, locals, 1);
    mutableOnly(vm, self, m);
    size_t n = itemCount(UA(self));
    long b = clampIndex(bd, n), e = inclusiveEnd(ed, b, n);
    // eraseItems needs b <= e, and inclusiveEnd may return less than b. Both ends are included:
    // "hello" without 1 to 3 is "ho".
    if (e > b) eraseItems(self, size_t(b), size_t(e));
    return self;
}

IoObject *sequence_removeLast(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    size_t n = itemCount(UA(self));
    if (n) eraseItems(self, n - 1, n);
    return self;
}

IoObject *sequence_removePrefix(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *p = argSeq(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    bool fits;
    std::string n = itemsFor(UA(self), UA(p), &fits);
    // n is measured in bytes and eraseItems counts items, hence the division.
    if (fits && !n.empty() && raw(self).substr(0, n.size()) == n) eraseItems(self, 0, n.size() / itemSize(UA(self)));
    return self;
}

IoObject *sequence_removeSuffix(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *p = argSeq(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    bool fits;
    std::string n = itemsFor(UA(self), UA(p), &fits);
    std::string_view s = raw(self);
    if (fits && !n.empty() && s.size() >= n.size() && s.substr(s.size() - n.size()) == n) {
        // A suffix can be dropped by shrinking alone, with no bytes to move.
        uaResize(UA(self), s.size() - n.size());
        uaTouched(UA(self));
    }
    return self;
}

IoObject *sequence_empty(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    uaResize(UA(self), 0);
    uaTouched(UA(self));
    return self;
}

// Keeps the items for which keep(i) holds.
template <class F>
void filterItems(IoObject *self, F keep) {
    UArray *u = UA(self);
    size_t w = itemSize(u), n = itemCount(u), k = 0;
    for (size_t i = 0; i < n; i++)
        if (keep(i)) std::memmove(u->bytes + (k++) * w, u->bytes + i * w, w);
    uaResize(u, k * w);
    uaTouched(u);
}

IoObject *sequence_removeEvenIndexes(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    // Indexes start at 0, so the first item goes: "abcde" becomes "bd". removeOddIndexes leaves
    // "ace".
    filterItems(self, [](size_t i) { return i % 2 == 1; });
    return self;
}

IoObject *sequence_removeOddIndexes(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    filterItems(self, [](size_t i) { return i % 2 == 0; });
    return self;
}

IoObject *sequence_leaveThenRemove(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double keep = argSize(vm, m, locals, 0), drop = argSize(vm, m, locals, 1);
    mutableOnly(vm, self, m);
    // Both zero would make the period 0, for which fmod gives NaN.
    if (keep + drop <= 0) raiseAssertion(vm, m, "either aNumberToLeave or aNumberToRemove must be > 0");
    double period = keep + drop;
    // The position within each period decides: leaving 2 and removing 1 turns "abcdef" into
    // "abde".
    filterItems(self, [&](size_t i) { return std::fmod(double(i), period) < keep; });
    return self;
}

IoObject *sequence_duplicateIndexes(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    UArray *u = UA(self);
    size_t w = itemSize(u);
    std::string s(raw(self)), out;
    // Copies item by item, so wide items are doubled whole: "abc" becomes "aabbcc".
    for (size_t i = 0; i < s.size(); i += w) out.append(s, i, w).append(s, i, w);
    setContents(self, out);
    return self;
}

// clipAfterSeq and friends: keep or drop around the first occurrence.
template <int Mode>
IoObject *sequence_clip(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *needle = argSeq(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    size_t p = findIn(self, needle, 0);
    if (p == std::string_view::npos) return self;
    size_t len = itemCount(UA(needle)), n = itemCount(UA(self));
    // For "a-b-c" and the needle "-", the modes leave "a-", "a", "b-c" and "-b-c" in that order.
    switch (Mode) {
    case 0: eraseItems(self, p + len, n); break;  // clipAfterSeq
    case 1: eraseItems(self, p, n); break;        // clipAfterStartOfSeq
    case 2: eraseItems(self, 0, p + len); break;  // clipBeforeEndOfSeq
    case 3: eraseItems(self, 0, p); break;        // clipBeforeSeq
    }
    return self;
}

IoObject *sequence_translate(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *from = argSeq(vm, m, locals, 0);
    IoObject *to = argSeq(vm, m, locals, 1);
    mutableOnly(vm, self, m);
    UArray *f = UA(from), *t = UA(to), *u = UA(self);
    if (itemCount(f) != itemCount(t)) raise(vm, m, "translation strings must be of the same length");
    for (size_t i = 0; i < itemCount(u); i++)
        for (size_t j = 0; j < itemCount(f); j++)
            if (itemAt(u, i) == itemAt(f, j)) {
                setItem(u, i, itemAt(t, j));
                // Stops at the first match, so an item is translated once. Otherwise swapping with
                // "ab" to "ba" would turn a into b and then back again.
                break;
            }
    uaTouched(u);
    return self;
}

IoObject *sequence_sort(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    UArray *u = UA(self);
    std::vector<double> v(itemCount(u));
    for (size_t i = 0; i < v.size(); i++) v[i] = itemAt(u, i);
    // Orders by item value, so in text all uppercase ASCII letters come before the lowercase ones.
    std::sort(v.begin(), v.end());
    for (size_t i = 0; i < v.size(); i++) setItem(u, i, v[i]);
    uaTouched(u);
    return self;
}

// ---- escapes, paths and web encodings ---------------------------------------------------

IoObject *sequence_escape(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    std::string out;
    for (char c : sv(self)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        case '\a': out += "\\a"; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
    UA(self)->itemType = CTYPE_uint8_t;
    // out is built completely before this, since the loop reads the receiver through a view.
    setText(UA(self), out);
    return self;
}

IoObject *sequence_unescape(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    std::string s(sv(self)), out;
    for (size_t i = 0; i < s.size(); i++) {
        // A backslash at the very end has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char e = s[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'a': out += '\a'; break;
        case '0': out += '\0'; break;
        // Any other escaped byte stands for itself. This also turns an escaped quote or backslash
        // back into the plain one.
        default: out += e;
        }
    }
    setText(UA(self), out);
    return self;
}

IoObject *sequence_asJson(IoObject *self, IoObject *, IoObject *) {
    std::string out = "\"";
    for (char c : sv(self)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        // JSON allows a slash to be written with or without the backslash.
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
    return symbol(vmOf(self), out);
}

IoObject *sequence_asMessage(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string label = argCount(m) > 0 ? std::string(sv(argSeq(vm, m, locals, 0))) : "[asMessage]";
    std::string code(sv(self));
    IoObject *r = parse(vm, code, label);
    // A null result from parse is answered as nil. The label names the source of the code, with a
    // fixed one when no argument is given.
    return r ? r : nil(vm);
}

IoObject *sequence_lastPathComponent(IoObject *self, IoObject *, IoObject *) {
    std::string_view s = sv(self);
    size_t end = s.size();
    while (end > 1 && s[end - 1] == '/') end--;
    size_t slash = s.substr(0, end).rfind('/');
    return newSeq(vmOf(self), slash == std::string_view::npos ? s : s.substr(slash + 1), false);
}

IoObject *sequence_fileName(IoObject *self, IoObject *locals, IoObject *m) {
    std::string last(sv(sequence_lastPathComponent(self, locals, m)));
    size_t dot = last.rfind('.');
    // A dot in front is part of the name, so ".profile" stays whole. Only the last extension goes:
    // "a.tar.gz" becomes "a.tar".
    if (dot != std::string::npos && dot > 0) last.resize(dot);
    return UA(self)->immutable ? symbol(vmOf(self), last) : newSeq(vmOf(self), last, false);
}

IoObject *sequence_pathExtension(IoObject *self, IoObject *, IoObject *) {
    std::string_view s = sv(self);
    size_t slash = s.rfind('/');
    // The dot is looked for after the last slash only, so "a.b/c" has an empty extension.
    std::string_view last = slash == std::string_view::npos ? s : s.substr(slash + 1);
    size_t dot = last.rfind('.');
    return symbol(vmOf(self), dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1));
}

IoObject *sequence_pathComponent(IoObject *self, IoObject *, IoObject *) {
    std::string_view s = sv(self);
    while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
    size_t slash = s.rfind('/');
    // "/a/b/" loses its trailing slash and gives "/a". With no slash, or only the leading one as
    // in "/a", the result is empty.
    return symbol(vmOf(self), slash == std::string_view::npos || slash == 0 ? std::string_view() : s.substr(0, slash));
}

std::string joinedPath(std::string_view a, std::string_view b) {
    std::string out(a);
    // An empty first part returns b alone, as the join below would put a slash in front of it.
    if (out.empty()) return std::string(b);
    while (!out.empty() && out.back() == '/') out.pop_back();
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    // Exactly one slash joins the parts: "a/" and "/b" give "a/b". A first part of "/" is stripped
    // to nothing and still gives "/b".
    return out + "/" + std::string(b);
}

IoObject *sequence_appendPathSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *p = argSeq(vm, m, locals, 0);
    mutableOnly(vm, self, m);
    // Joined into a new string first, as both views may point into the receiver, which setText
    // rewrites.
    std::string joined = joinedPath(sv(self), sv(p));
    setText(UA(self), joined);
    return self;
}

IoObject *sequence_cloneAppendPath(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *p = argSeq(vm, m, locals, 0);
    return symbol(vm, joinedPath(sv(self), sv(p)));
}

std::string percentEncode(std::string_view s, bool plusForSpace) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 128 up are valid for isalnum and give an index from 0 to 15
    // into hex: 0xE9 becomes %E9.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
        else if (c == ' ' && plusForSpace) out += '+';
        else out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

std::string percentDecode(std::string_view s, bool plusForSpace) {
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10) & 15; };
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%') {
            // Both digits must be present. A percent sign too near the end is dropped, and the
            // bytes after it are copied as usual.
            if (i + 2 < s.size()) {
                out += char(digit(s[i + 1]) * 16 + digit(s[i + 2]));
                // Skips the two digits, and the loop's own step passes the percent sign: "%41b"
                // gives "Ab".
                i += 2;
            }
        } else if (s[i] == '+' && plusForSpace) {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

IoObject *sequence_percentEncoded(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), percentEncode(sv(self), false)); }
IoObject *sequence_percentDecoded(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), percentDecode(sv(self), false)); }
// The url pair writes a space as + and reads + as a space. The percent pair uses %20 and leaves +
// alone.
IoObject *sequence_urlEncoded(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), percentEncode(sv(self), true)); }
IoObject *sequence_urlDecoded(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), percentDecode(sv(self), true)); }

IoObject *sequence_asBase64(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double perLine = argCount(m) > 0 ? argNum(vm, m, locals, 0) : 0;
    static const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string_view s = raw(self);
    std::string out;
    for (size_t i = 0; i < s.size(); i += 3) {
        // Three bytes make 24 bits, cut into four groups of six. Missing bytes count as zero bits.
        uint32_t v = uint32_t(uint8_t(s[i])) << 16;
        if (i + 1 < s.size()) v |= uint32_t(uint8_t(s[i + 1])) << 8;
        if (i + 2 < s.size()) v |= uint8_t(s[i + 2]);
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        // Padding stands for groups with no input behind them: "Man" gives "TWFu" and "M" gives
        // "TQ==".
        out += i + 1 < s.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < s.size() ? abc[v & 63] : '=';
    }
    if (perLine >= 1) {
        // Capped before the cast so that a huge or infinite line length still converts to size_t.
        size_t k = size_t(std::min(perLine, 1e9));
        std::string lines;
        // Each line ends in a newline, the last and possibly shorter one too.
        for (size_t i = 0; i < out.size(); i += k) lines += out.substr(i, k) + "\n";
        out = lines;
    }
    return newSeq(vm, out, false);
}

IoObject *sequence_fromBase64(IoObject *self, IoObject *, IoObject *) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : sv(self)) {
        int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
              : c == '+' ? 62 : c == '/' ? 63 : -1;
        // Characters outside the alphabet are skipped, which takes care of line breaks and the =
        // padding.
        if (v < 0) continue;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        // A byte goes out as soon as 8 bits are there, and the rest waits in acc. "TQ==" brings 12
        // bits: 8 make "M" and the last 4 are dropped. Old high bits in acc do no harm, as the
        // mask keeps just the current byte.
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return newSeq(vmOf(self), out, false);
}

IoObject *sequence_hash(IoObject *self, IoObject *, IoObject *) {
    uint32_t h = 2166136261u;
    // This is 32-bit FNV-1a: xor first, then multiply, wrapping modulo 2^32. Equal text gives
    // equal hashes on each run, and empty text gives the starting value.
    for (unsigned char c : sv(self)) h = (h ^ c) * 16777619u;
    return num(vmOf(self), h);
}

}  // namespace

// Makes appendObject available outside this file. It does not check that seq is mutable, so
// callers must see to that.
void appendToSeq(Vm *vm, IoObject *seq, IoObject *o) { appendObject(vm, seq, o); }

void initSequence(Vm *vm) {
    vm->tags.sequence = newSequenceTag(vm);
    // The proto exists before any symbol; symbols made now get it later.
    IoObject *sp = allocObject(vm, vm->tags.sequence);
    // The proto gets an empty array of its own, so methods sent to Sequence itself find data to
    // read.
    setDataPtr(sp, newUArray(""));
    vm->sequenceProto = sp;
}

void initSequenceMethods(Vm *vm) {
    IoObject *sp = vm->sequenceProto;
    // Needs objectProto to exist, which is why this is set here and not in initSequence.
    setProtos(sp, {vm->objectProto});
    // Each entry goes through T, which checks the receiver's tag, because the methods read its
    // array without looking. Some names share one method, such as asString with asSymbol and
    // between with betweenSeq.
    addMethods(sp, {
        {"!=", T<sequence_ne>},
        {"..", T<sequence_concat>},
        {"<", T<compareOp<lt>>},
        {"<=", T<compareOp<le>>},
        {"==", T<sequence_eq>},
        {">", T<compareOp<gt>>},
        {">=", T<compareOp<ge>>},
        {"afterSeq", T<sequence_afterSeq>},
        {"alignCenter", T<sequence_alignCenter>},
        {"alignLeft", T<sequence_alignLeft>},
        {"alignRight", T<sequence_alignRight>},
        {"append", T<sequence_append>},
        {"appendPathSeq", T<sequence_appendPathSeq>},
        {"appendSeq", T<sequence_appendSeq>},
        {"asBase64", T<sequence_asBase64>},
        {"asBuffer", T<sequence_asMutable>},
        {"asCapitalized", T<sequence_asCapitalized>},
        {"asHex", T<sequence_asHex>},
        {"asJson", T<sequence_asJson>},
        {"asLowercase", T<sequence_asLowercase>},
        {"asMessage", T<sequence_asMessage>},
        {"asMutable", T<sequence_asMutable>},
        {"asNumber", T<sequence_asNumber>},
        {"asString", T<sequence_asSymbol>},
        {"asSymbol", T<sequence_asSymbol>},
        {"asUppercase", T<sequence_asUppercase>},
        {"at", T<sequence_at>},
        {"atInsertSeq", T<sequence_atInsertSeq>},
        {"atPut", T<sequence_atPut>},
        {"beforeSeq", T<sequence_beforeSeq>},
        {"beginsWithSeq", T<sequence_beginsWithSeq>},
        {"between", T<sequence_betweenSeq>},
        {"betweenSeq", T<sequence_betweenSeq>},
        {"cPrint", T<sequence_cPrint>},
        {"capitalize", T<sequence_capitalize>},
        {"clipAfterSeq", T<sequence_clip<0>>},
        {"clipAfterStartOfSeq", T<sequence_clip<1>>},
        {"clipBeforeEndOfSeq", T<sequence_clip<2>>},
        {"clipBeforeSeq", T<sequence_clip<3>>},
        {"cloneAppendPath", T<sequence_cloneAppendPath>},
        {"cloneAppendSeq", T<sequence_cloneAppendSeq>},
        {"compare", T<sequence_compare>},
        {"contains", T<sequence_contains>},
        {"containsAnyCaseSeq", T<sequence_containsAnyCaseSeq>},
        {"containsSeq", T<sequence_containsSeq>},
        {"convertToItemType", T<sequence_convertToItemType>},
        {"copy", T<sequence_copy>},
        {"duplicateIndexes", T<sequence_duplicateIndexes>},
        {"empty", T<sequence_empty>},
        {"encoding", T<sequence_encoding>},
        {"endsWithSeq", T<sequence_endsWithSeq>},
        {"escape", T<sequence_escape>},
        {"exSlice", T<sequence_exSlice>},
        {"exclusiveSlice", T<sequence_exSlice>},
        {"fileName", T<sequence_fileName>},
        {"findSeq", T<sequence_findSeq>},
        {"findSeqs", T<sequence_findSeqs>},
        {"foreach", T<sequence_foreach>},
        {"fromBase", T<sequence_fromBase>},
        {"fromBase64", T<sequence_fromBase64>},
        {"hash", T<sequence_hash>},
        {"inSlice", T<sequence_inclusiveSlice>},
        {"inclusiveSlice", T<sequence_inclusiveSlice>},
        {"insertSeqEvery", T<sequence_insertSeqEvery>},
        {"interpolate", T<sequence_interpolate>},
        {"interpolateInPlace", T<sequence_interpolateInPlace>},
        {"isEmpty", T<sequence_isEmpty>},
        {"isEqualAnyCase", T<sequence_isEqualAnyCase>},
        {"isLowercase", T<sequence_isCase<false>>},
        {"isMutable", T<sequence_isMutable>},
        {"isSymbol", T<sequence_isSymbol>},
        {"isUppercase", T<sequence_isCase<true>>},
        {"itemSize", T<sequence_itemSize>},
        {"itemType", T<sequence_itemType>},
        {"lastPathComponent", T<sequence_lastPathComponent>},
        {"leaveThenRemove", T<sequence_leaveThenRemove>},
        {"linePrint", T<sequence_linePrint>},
        {"lowercase", T<sequence_lowercase>},
        {"lstrip", T<sequence_lstrip>},
        {"occurancesOfSeq", T<sequence_occurancesOfSeq>},
        {"pathComponent", T<sequence_pathComponent>},
        {"pathExtension", T<sequence_pathExtension>},
        {"percentDecoded", T<sequence_percentDecoded>},
        {"percentEncoded", T<sequence_percentEncoded>},
        {"preallocateToSize", T<sequence_preallocateToSize>},
        {"print", T<sequence_print>},
        {"println", T<sequence_println>},
        {"removeAt", T<sequence_removeAt>},
        {"removeEvenIndexes", T<sequence_removeEvenIndexes>},
        {"removeLast", T<sequence_removeLast>},
        {"removeOddIndexes", T<sequence_removeOddIndexes>},
        {"removePrefix", T<sequence_removePrefix>},
        {"removeSeq", T<sequence_removeSeq>},
        {"removeSlice", T<sequence_removeSlice>},
        {"removeSuffix", T<sequence_removeSuffix>},
        {"repeated", T<sequence_repeated>},
        {"replaceFirstSeq", T<sequence_replaceFirstSeq>},
        {"replaceMap", T<sequence_replaceMap>},
        {"replaceSeq", T<sequence_replaceSeq>},
        {"reverse", T<sequence_reverse>},
        {"reverseFindSeq", T<sequence_reverseFindSeq>},
        {"reverseInPlace", T<sequence_reverseInPlace>},
        {"rstrip", T<sequence_rstrip>},
        {"setEncoding", T<sequence_setEncoding>},
        {"setItemType", T<sequence_setItemType>},
        {"setSize", T<sequence_setSize>},
        {"size", T<sequence_size>},
        {"sizeInBytes", T<sequence_sizeInBytes>},
        {"slice", T<sequence_slice>},
        {"sort", T<sequence_sort>},
        {"split", T<sequence_split>},
        {"splitAt", T<sequence_splitAt>},
        {"strip", T<sequence_strip>},
        {"toBase", T<sequence_toBase>},
        {"translate", T<sequence_translate>},
        {"unescape", T<sequence_unescape>},
        {"uppercase", T<sequence_uppercase>},
        {"urlDecoded", T<sequence_urlDecoded>},
        {"urlEncoded", T<sequence_urlEncoded>},
        {"with", T<sequence_with>},
    });
    initUnicode(vm);
    initVector(vm);
    slotSet(vm->core, symbol(vm, "Sequence"), sp);
    // String and ImmutableSequence are the same empty symbol, whereas Sequence is the proto
    // itself.
    IoObject *empty = symbol(vm, "");
    slotSet(vm->core, symbol(vm, "String"), empty);
    slotSet(vm->core, symbol(vm, "ImmutableSequence"), empty);
}

}  // namespace iovm
