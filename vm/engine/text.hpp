// Sequence storage: item types, encodings and text (text.cpp).
#pragma once

#include "model.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace iovm {

size_t itemSize(const UArray *u);
inline size_t itemSizeOf(CTYPE t) {
    switch (t) {
    case CTYPE_uint16_t: case CTYPE_int16_t: return 2;
    case CTYPE_uint32_t: case CTYPE_int32_t: case CTYPE_float32_t: return 4;
    case CTYPE_uint64_t: case CTYPE_int64_t: case CTYPE_float64_t: return 8;
    case CTYPE_uintptr_t: return sizeof(uintptr_t);
    default: return 1;
    }
}
inline size_t itemCount(const UArray *u) { return u->size / itemSizeOf(u->itemType); }
inline bool isFloatType(CTYPE t) { return t == CTYPE_float32_t || t == CTYPE_float64_t; }
inline bool isSignedType(CTYPE t) { return t >= CTYPE_int8_t && t <= CTYPE_float64_t; }
inline bool isWide(CENCODING e) { return e == CENCODING_UCS2 || e == CENCODING_UCS4; }
double itemAt(const UArray *u, size_t i);
// Integer items take the value's integer part, wrapped to their width.
int64_t wrapped(double d);
void setItem(UArray *u, size_t i, double d);
void appendItem(UArray *u, double d);
void uaTouched(UArray *u);  // drops the cached text after an in-place change

void mutableOnly(Vm *vm, IoObject *self, IoObject *m);
// A new Sequence of raw item bytes with self's item type and encoding.
IoObject *like(Vm *vm, IoObject *self, std::string_view bytes, bool immutable);
// Items joined by ", ": integers plainly, floats with six decimals.
std::string printedItems(const UArray *u);

// Code points of a text sequence: items of fixed-width text, decoded UTF-8
// (invalid bytes stand for themselves), UTF-16 pairs of ucs2 joined.
std::vector<uint32_t> codePoints(const UArray *u);
std::vector<uint32_t> decodeUtf8(std::string_view s, bool *valid = nullptr);
std::string encodeUtf8(const std::vector<uint32_t> &cps);
// The fixed-width encoding Io gives a literal of this text: ascii, ucs2 when
// every character takes at most two UTF-8 bytes, ucs4 otherwise.
CENCODING narrowestEncoding(const std::vector<uint32_t> &cps);
// Replaces u's contents by the code points stored at encoding e (ascii, utf8,
// ucs2 or ucs4).
void storeText(UArray *u, const std::vector<uint32_t> &cps, CENCODING e);
// Makes room for o's characters in a text receiver, as Io widens ascii to
// ucs2 and ucs4.
void widenFor(UArray *u, const UArray *o);
CTYPE typeForEncoding(CENCODING e, CTYPE current);
// One byte per item holding ascii or UTF-8 text.
inline bool isPlainText(const UArray *u) {
    return u->itemType == CTYPE_uint8_t && (u->encoding == CENCODING_ASCII || u->encoding == CENCODING_UTF8);
}
// Appends o to a mutable Sequence: a Sequence's items converted to seq's item
// type (widening text), anything else as its asString text.
void appendToSeq(Vm *vm, IoObject *seq, IoObject *o);
// The tag of Sequences, with their clone and free functions.
IoTag *newSequenceTag(Vm *vm);

}  // namespace iovm
