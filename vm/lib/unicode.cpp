// Sequence text: UTF-8 in and out, the fixed-width encodings (ascii, ucs2,
// ucs4) and the conversions between them.
#include "seq.hpp"

#include <utf8proc.h>

namespace iovm {

// Decodes leniently: malformed input still yields code points, and the caller learns of it only
// through valid, which may be null.
std::vector<uint32_t> decodeUtf8(std::string_view s, bool *valid) {
    std::vector<uint32_t> out;
    // Each code point takes at least one byte, so the byte count is an upper bound and the vector
    // does not grow again.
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
        // Gives the number of bytes used, or a negative error code for a malformed or cut-off
        // sequence.
        utf8proc_ssize_t n = utf8proc_iterate(p + i, utf8proc_ssize_t(s.size() - i), &c);
        if (n <= 0) {
            if (valid) *valid = false;
            // A bad byte stands for itself, so a stray 0xFF becomes U+00FF. Moving on by a single
            // byte keeps the loop advancing and lets decoding resume at the next good character.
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
        // Values past 0x10FFFF are not passed to the encoder as they are; the 0 sends them to the
        // next line, which writes U+FFFD instead.
        utf8proc_ssize_t n = c <= 0x10FFFF ? utf8proc_encode_char(utf8proc_int32_t(c), buf) : 0;
        if (n <= 0) n = utf8proc_encode_char(0xFFFD, buf);
        out.append(reinterpret_cast<char *>(buf), size_t(n));
    }
    return out;
}

std::vector<uint32_t> codePoints(const UArray *u) {
    // Only byte arrays marked UTF-8 are decoded as such; everything else is read item by item, one
    // number per character.
    if (u->encoding == CENCODING_UTF8 && u->itemType == CTYPE_uint8_t)
        return decodeUtf8({reinterpret_cast<const char *>(u->bytes), u->size});
    size_t n = itemCount(u);
    std::vector<uint32_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        double d = itemAt(u, i);
        // Items arrive as doubles. Negative, NaN and too large values become U+FFFD, as converting
        // them to uint32_t would be undefined.
        uint32_t c = d >= 0 && d <= 4294967295.0 ? uint32_t(d) : 0xFFFD;
        // a UTF-16 pair made by asUCS2
        if (u->encoding == CENCODING_UCS2 && c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
            uint32_t lo = uint32_t(itemAt(u, i + 1));
            if (lo >= 0xDC00 && lo < 0xE000) {
                // For 0xD83D and 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                // Steps over the low half, which has now been used.
                i++;
            }
        }
        out.push_back(c);
    }
    return out;
}

CENCODING narrowestEncoding(const std::vector<uint32_t> &cps) {
    uint32_t top = 0;
    for (uint32_t c : cps) top = std::max(top, c);
    // The largest code point decides. 0xE9 gives UCS2, while 0x20AC gives UCS4 because the UCS2
    // limit here is 0x800, so this choice does not lead to surrogate pairs. Empty text counts as
    // ASCII.
    return top < 0x80 ? CENCODING_ASCII : top < 0x800 ? CENCODING_UCS2 : CENCODING_UCS4;
}

// Number arrays keep their item type; ASCII and UTF-8 both use single bytes.
CTYPE typeForEncoding(CENCODING e, CTYPE current) {
    switch (e) {
    case CENCODING_UCS2: return CTYPE_uint16_t;
    case CENCODING_UCS4: return CTYPE_uint32_t;
    case CENCODING_NUMBER: return current;
    default: return CTYPE_uint8_t;
    }
}

// Replaces the contents, item type and encoding of u together. Callers decode into a separate
// vector first, so rewriting an array from its own text works.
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
        // Looks for wide characters first, so the second vector is filled only when pairs are
        // needed; otherwise src keeps pointing at cps.
        for (uint32_t c : cps) wide |= c > 0xFFFF;
        if (wide) {
            for (uint32_t c : cps) {
                if (c > 0xFFFF && c <= 0x10FFFF) {
                    // 0x1F600 less 0x10000 is 0xF600: its top bits 0x3D give 0xD83D and its low
                    // ten bits 0x200 give 0xDE00. codePoints joins them again.
                    units.push_back(0xD800 + ((c - 0x10000) >> 10));
                    units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    units.push_back(c > 0xFFFF ? 0xFFFD : c);
                }
            }
            src = &units;
        }
    }
    // The type must be set before the resize, which computes bytes from it: three characters in
    // UCS4 need 12 bytes.
    u->itemType = typeForEncoding(e, u->itemType);
    u->encoding = e;
    uaResize(u, src->size() * itemSizeOf(u->itemType));
    for (size_t i = 0; i < src->size(); i++) setItem(u, i, (*src)[i]);
    uaTouched(u);
}

void setText(UArray *u, std::string_view utf8) {
    bool ascii = true;
    for (unsigned char c : utf8) ascii &= c < 0x80;
    if (!ascii) {
        bool valid;
        std::vector<uint32_t> cps = decodeUtf8(utf8, &valid);
        // Only valid text is converted. For malformed input the decoded values would replace the
        // original bytes, so those are kept untouched below.
        if (valid) return storeText(u, cps, narrowestEncoding(cps));
    }
    uaResize(u, 0);
    uaAppend(u, utf8.data(), utf8.size());
    u->itemType = CTYPE_uint8_t;
    // Non-ASCII text gets this far only if it was malformed; it is labelled UTF-8 with its bytes
    // unchanged.
    u->encoding = ascii ? CENCODING_ASCII : CENCODING_UTF8;
    uaTouched(u);
}

// Re-encodes u so that it can hold the characters of o. It only ever widens: ASCII next to UCS2
// becomes UCS2, and UCS4 next to UCS2 stays UCS4.
void widenFor(UArray *u, const UArray *o) {
    // Number and UTF-8 arrays are left alone.
    if (u->encoding != CENCODING_ASCII && !isWide(u->encoding)) return;
    CENCODING want = o->encoding;
    if (o->encoding == CENCODING_UTF8) {
        bool ascii = true;
        for (size_t i = 0; i < o->size && ascii; i++) ascii = o->bytes[i] < 0x80;
        // UTF-8 is not a fixed width, so the target is the narrowest encoding that fits the
        // characters o really contains.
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
    if (u->text && u->immutable) return *u->text;
    // Numbers and float items are printed as a list of values; other items are taken as
    // characters.
    std::string s = u->encoding == CENCODING_NUMBER || isFloatType(u->itemType) ? printedItems(u)
                                                                                 : encodeUtf8(codePoints(u));
    if (!u->text) u->text = new std::string(std::move(s));
    else if (*u->text != s) *u->text = std::move(s);
    return *u->text;
}

namespace {

// Works on a new sequence and leaves self as it was.
IoObject *converted(IoObject *self, CENCODING e) {
    Vm *vm = vmOf(self);
    std::vector<uint32_t> cps = codePoints(UA(self));
    IoObject *o = newSeq(vm, "", false);
    storeText(UA(o), cps, e);
    return o;
}

IoObject *s_asUTF8(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *o = newSeq(vm, sv(self), false);
    // Only the label is set; nothing here re-encodes, so the bytes from sv must already be UTF-8.
    UA(o)->encoding = CENCODING_UTF8;
    return o;
}
IoObject *s_asUCS2(IoObject *self, IoObject *, IoObject *) { return converted(self, CENCODING_UCS2); }
IoObject *s_asUCS4(IoObject *self, IoObject *, IoObject *) { return converted(self, CENCODING_UCS4); }
// The contents choose the encoding, so a UCS4 sequence holding only ASCII letters shrinks to one
// byte per character.
IoObject *s_asFixedSizeType(IoObject *self, IoObject *, IoObject *) {
    std::vector<uint32_t> cps = codePoints(UA(self));
    IoObject *o = newSeq(vmOf(self), "", false);
    storeText(UA(o), cps, narrowestEncoding(cps));
    return o;
}
IoObject *s_convertToFixedSizeType(IoObject *self, IoObject *, IoObject *m) {
    // Comes first, because the code below rewrites self in place instead of making a new sequence.
    mutableOnly(vmOf(self), self, m);
    std::vector<uint32_t> cps = codePoints(UA(self));
    storeText(UA(self), cps, narrowestEncoding(cps));
    return self;
}

// The functions use UA(self) without testing self, so they are registered through this wrapper
// with the sequence tag.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::sequence>;

}  // namespace

void initUnicode(Vm *vm) {
    addMethods(vm->sequenceProto, {
        {"asUTF8", T<s_asUTF8>}, {"asUCS2", T<s_asUCS2>}, {"asUCS4", T<s_asUCS4>},
        {"asFixedSizeType", T<s_asFixedSizeType>}, {"convertToFixedSizeType", T<s_convertToFixedSizeType>},
    });
}

}  // namespace iovm
