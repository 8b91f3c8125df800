// Stackful coroutines: each runs on its own machine stack, switched with
// Boost.Context. The Vm's frames, retained roots and stack limit belong to
// the running coroutine and are swapped on every switch.
#pragma once

#include "vm.hpp"

#include <boost/context/fiber.hpp>

#include <exception>

namespace iovm {

struct Coro {
    enum Status { Fresh, Running, Suspended, Finished };
    Status status = Fresh;
    boost::context::fiber ctx;  // the suspended continuation
    char *stackBottom = nullptr;  // the mapping, guard page included
    size_t stackSize = 0;
    void *fakeStack = nullptr;  // AddressSanitizer's bookkeeping across switches
    // the evaluator's state while not running
    std::vector<IoObject *> retained;
    std::vector<Frame> frames;
    char *stackLimit = nullptr;
    IoObject *currentMessage = nullptr;
    IoObject *inFlight = nullptr;
    IoObject *self = nullptr;
};

struct CoroSystem {
    IoObject *proto = nullptr;
    IoObject *main = nullptr;
    Coro *current = nullptr;
    Coro *previous = nullptr;     // the coroutine that switched to the current one
    bool killing = false;         // the coroutine switched to unwinds its stack
    std::exception_ptr hostError; // a foreign exception on its way to the first coroutine
};

inline Coro *CORO(IoObject *o) { return static_cast<Coro *>(dataPtr(o)); }
bool isCoroutine(Vm *vm, IoObject *o);

// Switches to c (starting it if fresh) and returns when something switches back.
void switchTo(Vm *vm, Coro *c);
// Unwinds a suspended coroutine's stack and frees it; c becomes fresh.
void freeStack(Vm *vm, Coro *c);
// The native slots of Coroutine and the actor sends (lib/coroutine.cpp).
void addCoroutineMethods(Vm *vm, IoObject *proto);

}  // namespace iovm
