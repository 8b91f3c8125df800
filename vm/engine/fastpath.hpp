// The evaluator's fast path (fastpath.cpp): chains of statements that read
// names, compute with Number's operators and assign, run compiled. Each
// entry answers null when its checks fail; the caller then sends the chain.
#pragma once

#include "eval.hpp"

namespace iovm {

// The chain from m run compiled; null when it has no compiled form or its
// first statement's check failed.
IoObject *runFast(Vm *vm, IoObject *m, IoObject *locals);

// Activations whose body is one compiled statement assigning nothing run it
// without their locals, which nothing could reach then.
constexpr size_t kUnmadeArgs = 4;  // arguments such an activation holds at most
// activateBlock for such a body: the locals are made once the arguments
// ran, and only if the body's checks fail.
IoObject *activateUnmade(Vm *vm, IoObject *blk, IoObject *target, IoObject *sender, IoObject *m, IoObject *context);

}  // namespace iovm
