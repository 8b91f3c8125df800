// Stackful coroutines: each runs on a machine stack, switched with
// Boost.Context; past a few hundred suspended at once, they take turns on
// shared stacks, a waiting one's bytes copied out. The Vm's frames, retained
// roots and stack limit belong to the running coroutine and are swapped on
// every switch. A `try` runs its code in a coroutine of its own that shares
// its caller's machine stack.
#pragma once

#include "eval.hpp"

#include <boost/context/fiber.hpp>

#include <deque>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

namespace iovm {

// The stop status of a raise handed straight to its try: the chains between
// end as on a return.
constexpr int32_t STOP_RAISED = STOP_EOL + 1;

// A try running on a machine coroutine, on runTry's stack; innermost first.
struct TryRun {
    TryRun *outer;
    size_t retainedAt;  // the evaluator's roots and frames as the try's code began
    size_t frames;
    IoObject *raised = nullptr;  // raised by the try's own code, handed over without unwinding
};

struct Coro;

// A pooled machine stack. The coroutine whose bytes are in it is its
// occupant; others made on it may wait elsewhere (Coro::saved), to be
// copied back to the same addresses before they run.
struct StackSlot {
    char *bottom;
    size_t size;
    Coro *occupant = nullptr;
    bool listed = false;  // in its size's vacant list
};

struct Coro {
    enum Status { Fresh, Running, Suspended, Finished };
    Status status = Fresh;
    boost::context::fiber ctx;  // the suspended continuation
    char *stackBottom = nullptr;  // the stack's lowest byte, guard page included
    size_t stackSize = 0;
    void *fakeStack = nullptr;  // AddressSanitizer's bookkeeping across switches
    // the evaluator's state while not running
    std::vector<IoObject *> retained;
    std::vector<Frame> frames;
    char *stackLimit = nullptr;
    size_t frameBase = 0;
    char *outerLimit = nullptr, *outerTop = nullptr;  // the thread's coroutine stack when it left
    IoObject *currentMessage = nullptr;
    IoObject *inFlight = nullptr;
    IoObject *self = nullptr;
    // a try's coroutine: the machine coroutine running it, and the try it is nested in
    Coro *host = nullptr;
    IoObject *active = nullptr;  // of a machine coroutine: its innermost running try, else self
    TryRun *tries = nullptr;     // of a machine coroutine: its running tries
    Coro *livePrev = nullptr, *liveNext = nullptr;  // in CoroSystem::live while holding a stack
    StackSlot *slot = nullptr;      // its stack, while it holds one
    // while another coroutine occupies its stack: the bytes in use when it
    // left, from the stack's top down
    char *saved = nullptr;
    size_t savedSize = 0;
};

// Stacks by size, reused: coroutines come and go by the thousand. Past
// kMaxSlots stacks of one size, a new or returning coroutine takes the stack
// of a suspended one, whose bytes in use wait in a copy of just their size.
struct StackPool {
    struct Size {
        std::vector<StackSlot *> vacant, all;
        size_t next = 0;  // where the search for a stack to take goes on
    };
    std::unordered_map<size_t, Size> sizes;  // by total size
    std::deque<StackSlot> slots;
    std::vector<std::pair<char *, size_t>> chunks;
    size_t guarded = 0;  // stacks with an mprotect guard page: each costs the process a memory mapping
};

// The symbols of the slots coroutines and exceptions keep.
#define IO_CORO_SYMBOLS(X)                                                                                     \
    X(coroutine, "coroutine") X(exception, "exception") X(nested, "nestedException")                           \
    X(originalCall, "originalCall") X(parent, "parentCoroutine") X(queue, "yieldingCoros") X(result, "result") \
    X(runLocals, "runLocals") X(runMessage, "runMessage") X(runTarget, "runTarget") X(stackSize, "stackSize")

struct CoroSystem {
    IoObject *proto = nullptr;
    IoObject *main = nullptr;
    Coro *current = nullptr;      // the machine coroutine running
    Coro *previous = nullptr;     // the coroutine that switched to the current one
    bool killing = false;         // the coroutine switched to unwinds its stack
    bool unwinding = false;       // in unwindUnreachableCoroutines
    // A coroutine whose bytes must go back where the switching one runs is
    // brought in from a small stack of its own.
    Coro tramp;
    boost::context::fiber trampCtx;
    Coro *trampTarget = nullptr, *trampFrom = nullptr;
    bool viaTramp = false;  // the coroutine landing came from there
    std::exception_ptr hostError; // a foreign exception on its way to the first coroutine
    StackPool pool;
    Coro *live = nullptr;  // holding a stack
    // Suspended coroutines a collection found unreachable: kept, with all
    // they hold, until their stacks are unwound at the next switch.
    std::vector<Coro *> unreachable;
    struct Syms {
        IO_SYMBOL_TABLE(IO_CORO_SYMBOLS)
    } sym;
    std::vector<std::pair<IoObject *, IoObject *>> setters;  // setFoo's name and its slot foo
};

inline Coro *CORO(IoObject *o) { return static_cast<Coro *>(dataPtr(o)); }
bool isCoroutine(Vm *vm, IoObject *o);
// The running coroutine as scripts see it (the innermost try's, if any).
IoObject *currentCoroutine(Vm *vm);

// The queue c works with (its yieldingCoros), or null.
IoObject *queueOf(Vm *vm, IoObject *c);
void unqueue(IoObject *q, IoObject *c);
// The front of the queue that can still run, taken out; null when none.
IoObject *popRunnable(Vm *vm, IoObject *q, IoObject *except);

// Switches to c (starting it if fresh) and returns when something switches back.
void switchTo(Vm *vm, IoObject *c);
// The parent coroutine set on the main one, when that one is running; else null.
IoObject *mainParent(Vm *vm);
// Unwinds a suspended coroutine's stack and frees it; c becomes fresh.
void freeStack(Vm *vm, Coro *c);
// The deadlock report, then the end of the program.
[[noreturn]] void nothingLeftToResume(Vm *vm, IoObject *pausing, IoObject *locals, IoObject *m);
// What a coroutine's report shows (lib/coroutine.cpp): the exception that
// ended it, else its frames, from m (the running message) when given.
std::string backTrace(Vm *vm, IoObject *coro, IoObject *locals, IoObject *m);
// The innermost try when its own code (no method, no native between) is
// sending m: a raise there reaches it without unwinding.
TryRun *tryAround(Vm *vm, IoObject *m);
// Hands e to direct, the try around the raise (tryAround), when there is
// one; else throws it.
IoObject *deliver(Vm *vm, TryRun *direct, IoObject *e);
// A try's coroutine that is running: ends that try now, with no exception.
[[noreturn]] void leaveTry(Vm *vm, IoObject *tryCoro);
// The native slots of Coroutine and the actor sends (lib/coroutine.cpp).
void addCoroutineMethods(Vm *vm, IoObject *proto);

}  // namespace iovm
