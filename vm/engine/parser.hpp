// Parsing in two steps (messages as written, then operators shuffled), and
// walks over message chains that stay finite on cyclic chains.
#pragma once

#include "eval.hpp"

namespace iovm {

// Messages of the source as written: operators are plain messages.
IoObject *parseUnshuffled(Vm *vm, std::string_view source, std::string_view label);
// Rewrites operators and assignments of the chain m, its arguments and its
// next messages in place, by the OperatorTable's current entries.
void opShuffle(Vm *vm, IoObject *m);

// A message's label, "[unlabeled]" when it has none, and its place as
// "<file name> <line>" (values.cpp).
std::string labelText(IoObject *m);
std::string placeOf(IoObject *m);
// The last component of a path (error.cpp).
std::string baseName(std::string_view path);
std::string padRight(std::string s, size_t width);
// The width a frame of an error report or a stack entry pads its
// description to, before its place.
constexpr size_t kFrameWidth = 36;

// The Compiler object (compiler.cpp).
void initCompiler(Vm *vm);

// Number of distinct messages reached from m along `next`: a chain that
// loops back on itself counts each of its messages once.
size_t chainLength(IoObject *m);

// Calls f(message) for each distinct message of the chain, in order.
template <class F>
void forEachInChain(IoObject *m, F &&f) {
    for (size_t n = chainLength(m); n && m; n--) {
        IoObject *cur = m;
        f(cur);
        m = MSG(cur)->next;
    }
}

}  // namespace iovm
