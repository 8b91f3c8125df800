// Coroutine switching on Boost.Context fibers, each on a guarded stack.
#include "coroutine.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro and Clang through __has_feature, which is tested
// in a nested #if because a preprocessor lacking it could not parse the expression.
#define IO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IO_ASAN 1
#endif
#endif

#ifdef IO_ASAN
// AddressSanitizer tracks the bounds of the current stack, so it must be told before each switch
// and again on arrival, or it would misjudge addresses on the new stack.
extern "C" void __sanitizer_start_switch_fiber(void **fakeStackSave, const void *bottom, size_t size);
extern "C" void __sanitizer_finish_switch_fiber(void *fakeStackSave, const void **bottomOld, size_t *sizeOld);
#endif

namespace iovm {

namespace ctx = boost::context;

namespace {

// Room kept below the stack limit for raising "Stack overflow" and reporting it.
#ifdef IO_ASAN
constexpr size_t kMargin = 512 * 1024;
#else
constexpr size_t kMargin = 64 * 1024;
#endif

// Thrown into a suspended coroutine to unwind its stack before it is freed.
struct CoroKill {};

size_t pageSize() {
    static size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// A stack of `usable` bytes plus the margin, with an inaccessible page below.
struct GuardedStack {
    // allocate() writes the stack's bounds and limit into this coroutine, which is how loadState
    // later finds them.
    Coro *coro;
    size_t usable;
    ctx::stack_context allocate() {
        size_t page = pageSize();
        // Rounds up to whole pages and adds the guard page. With 131072 usable, a 65536 margin and
        // 4096-byte pages this is 196608 + 4096 = 200704, and stackLimit lies 69632 above the
        // base, leaving exactly 131072 above it.
        size_t total = (usable + kMargin + page - 1) / page * page + page;
        void *p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        // The stack grows downwards, so running past its end hits this lowest page and faults
        // instead of overwriting other memory.
        mprotect(p, page, PROT_NONE);
        coro->stackBottom = static_cast<char *>(p);
        coro->stackSize = total;
        coro->stackLimit = static_cast<char *>(p) + page + kMargin;
        ctx::stack_context sc;
        sc.size = total;
        // Boost expects the high end of the stack here; deallocate gets the mapping's base back by
        // subtracting the size.
        sc.sp = static_cast<char *>(p) + total;
        return sc;
    }
    void deallocate(ctx::stack_context &sc) noexcept {
        munmap(static_cast<char *>(sc.sp) - sc.size, sc.size);
    }
};

CoroSystem *sys(Vm *vm) { return vm->coro; }

void saveState(Vm *vm, Coro *c) {
    c->retained = std::move(vm->retained);
    c->frames = std::move(vm->frames);
    // A moved-from vector has no guaranteed contents, so both are emptied explicitly for the
    // coroutine that comes next.
    vm->retained.clear();
    vm->frames.clear();
    c->stackLimit = vm->stackLimit;
    c->currentMessage = vm->currentMessage;
    c->inFlight = vm->inFlight;
}

void loadState(Vm *vm, Coro *c) {
    vm->retained = std::move(c->retained);
    vm->frames = std::move(c->frames);
    c->retained.clear();
    c->frames.clear();
    vm->stackLimit = c->stackLimit;
    vm->currentMessage = c->currentMessage;
    vm->inFlight = c->inFlight;
}

void startSwitch(Coro *from, Coro *to) {
#ifdef IO_ASAN
    __sanitizer_start_switch_fiber(from ? &from->fakeStack : nullptr, to->stackBottom, to->stackSize);
#else
    (void)from;
    (void)to;
#endif
}

// Runs first on every arrival in a coroutine: records where control came
// from, and unwinds or rethrows what the switcher asked for.
void landed(Vm *vm, ctx::fiber &&from) {
    CoroSystem *s = sys(vm);
    Coro *cur = s->current;
#ifdef IO_ASAN
    const void *bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(cur->fakeStack, &bottom, &size);
    if (s->previous && !s->previous->stackBottom && s->previous->status != Coro::Fresh) {
        // the thread's own stack, learnt on first leaving it
        s->previous->stackBottom = static_cast<char *>(const_cast<void *>(bottom));
        s->previous->stackSize = size;
    }
#endif
    // Resuming a fiber uses up its handle, so the one passed on arrival is the only way back into
    // the previous coroutine and has to be stored.
    if (s->previous) s->previous->ctx = std::move(from);
    if (s->killing) {
        // Cleared before the throw, so the switch back after unwinding doesn't kill the coroutine
        // it lands in.
        s->killing = false;
        throw CoroKill{};
    }
    // An error that ended another coroutine waits here until the first coroutine runs, and is then
    // rethrown on its stack.
    if (s->hostError && cur->self == s->main) {
        std::exception_ptr e = s->hostError;
        s->hostError = nullptr;
        std::rethrow_exception(e);
    }
}

// Makes `to` the running coroutine in the Vm's bookkeeping.
void enter(Vm *vm, Coro *from, Coro *to) {
    CoroSystem *s = sys(vm);
    // Saving must come before loading, since both go through the same Vm fields. The real switch
    // follows, because landed() relies on current and previous being set already.
    saveState(vm, from);
    if (from->status == Coro::Running) from->status = Coro::Suspended;
    loadState(vm, to);
    to->status = Coro::Running;
    s->current = to;
    s->previous = from;
}

IoObject *parentOf(Vm *vm, Coro *c) {
    IoObject *p = lookup(c->self, symbol(vm, "parentCoroutine"));
    return p && isCoroutine(vm, p) && p != c->self && CORO(p)->status != Coro::Finished ? p : nullptr;
}

IoObject *queueOf(Vm *vm) {
    IoObject *q = lookup(sys(vm)->proto, symbol(vm, "yieldingCoros"));
    return q && isList(vm, q) ? q : nullptr;
}

void removeFromQueue(Vm *vm, IoObject *c) {
    if (IoObject *q = queueOf(vm)) {
        ListData *l = LIST(q);
        // The index stays put after an erase, so neighbouring duplicates are removed too.
        for (size_t i = 0; i < l->size();)
            if ((*l)[i] == c) l->erase(l->begin() + long(i));
            else i++;
    }
}

// The next coroutine to run once c has finished: its parent, else the front
// of the queue.
Coro *successor(Vm *vm, Coro *c) {
    if (IoObject *p = parentOf(vm, c)) {
        // The parent is about to run, so a queue entry left behind would resume it a second time.
        removeFromQueue(vm, p);
        return CORO(p);
    }
    IoObject *q = queueOf(vm);
    while (q && !LIST(q)->empty()) {
        IoObject *x = LIST(q)->front();
        // Entries are taken off before they are checked, so finished coroutines and c itself drop
        // out of the queue for good.
        LIST(q)->erase(LIST(q)->begin());
        if (isCoroutine(vm, x) && x != c->self && CORO(x)->status != Coro::Finished) return CORO(x);
    }
    return nullptr;
}

void reportUncaught(Vm *vm, IoObject *e) {
    if (vm->exceptionCallback) vm->exceptionCallback(vm, e);
    else printText(vm, errorReport(vm, e));
}

ctx::fiber makeFiber(Vm *vm, Coro *c);

// The body of every coroutine but the first: runs `main`, then hands over to
// the parent or the queue and lets its stack go.
ctx::fiber run(Vm *vm, Coro *c, ctx::fiber &&from) {
    CoroSystem *s = sys(vm);
    landed(vm, std::move(from));
    Coro *next = nullptr;
    bool killed = false;
    try {
        try {
            send(vm, c->self, symbol(vm, "main"));
        } catch (IoRaise &e) {
            vm->stopStatus = STOP_NORMAL;
            vm->inFlight = nullptr;
            retain(vm, e.exception);
            slotSet(c->self, symbol(vm, "exception"), e.exception);
            // With a live parent the exception is only left in the slot, where the parent can look
            // at it; otherwise it is reported here.
            if (!parentOf(vm, c)) reportUncaught(vm, e.exception);
        }
        next = successor(vm, c);
        if (!next) {
            send(vm, c->self, symbol(vm, "nothingLeftToResume"));  // reports and ends the program
            vm->exitCallback ? vm->exitCallback(vm->callbackContext, 1) : std::exit(1);
        }
    } catch (CoroKill &) {
        killed = true;
        // A killed coroutine returns to whoever asked for the unwinding, not to its parent or the
        // queue.
        next = s->previous;
    } catch (IoRaise &e) {
        // raised while handing over: the first coroutine takes it
        s->hostError = std::make_exception_ptr(e);
    } catch (...) {
        s->hostError = std::current_exception();
    }
    if (s->hostError) next = CORO(s->main);
    vm->stopStatus = STOP_NORMAL;
    // The fiber must exist before enter(), because allocating its stack sets the stackLimit that
    // loadState copies into the Vm.
    if (next->status == Coro::Fresh) next->ctx = makeFiber(vm, next);
    enter(vm, c, next);
    // Set after enter(), which has just marked c Suspended. A killed coroutine becomes Fresh and
    // no longer has a stack to unwind; a Finished one is ignored by switchTo.
    c->status = killed ? Coro::Fresh : Coro::Finished;
    // enter() has just moved the Vm's lists into c; emptying them stops coroMark from keeping
    // those objects alive.
    c->retained.clear();
    c->frames.clear();
    // A null source tells AddressSanitizer that the stack being left will not be used again.
    startSwitch(nullptr, next);
    // Returning a fiber makes Boost resume it and release the stack of the one that ended.
    return std::move(next->ctx);
}

size_t requestedStack(Vm *vm, Coro *c) {
    IoObject *n = lookup(c->self, symbol(vm, "stackSize"));
    double v = n && isNum(vm, n) ? NUM(n) : 131072;
    // Written as a negation so that NaN also ends up at the minimum. A request for 1000 gives
    // 16384, and one for 2 GiB is cut to 1 GiB.
    if (!(v >= 16384)) v = 16384;
    if (v > 1024.0 * 1024 * 1024) v = 1024.0 * 1024 * 1024;
#ifdef IO_ASAN
    v *= 4;  // instrumented frames are larger
#endif
    return size_t(v);
}

ctx::fiber makeFiber(Vm *vm, Coro *c) {
    // Constructing the fiber allocates the stack at once, but run() starts only at the first
    // resume.
    return ctx::fiber(std::allocator_arg, GuardedStack{c, requestedStack(vm, c)},
                      [vm, c](ctx::fiber &&from) { return run(vm, c, std::move(from)); });
}

void coroMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    Coro *c = CORO(o);
    if (!c) return;
    Vm *vm = vmOf(o);
    // These fields hold the state of a coroutine that is switched out; while it runs, its lists
    // are in the Vm instead.
    for (IoObject *x : c->retained) markNullable(vm, x);
    for (const Frame &f : c->frames) {
        markNullable(vm, f.target);
        markNullable(vm, f.message);
        markNullable(vm, f.locals);
        markNullable(vm, f.sender);
        markNullable(vm, f.context);
        markNullable(vm, f.block);
    }
    markNullable(vm, c->currentMessage);
    markNullable(vm, c->inFlight);
}

void coroFree(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    Coro *c = CORO(o);
    if (!c) return;
    Vm *vm = vmOf(o);
    // A suspended stack still holds live C++ frames, whose destructors must run before the Coro
    // goes.
    if (vm->coro && c->status == Coro::Suspended) freeStack(vm, c);
    if (vm->coro && vm->coro->current == c) return;  // the running one goes with the state
    delete c;
    setDataPtr(o, nullptr);
}

void *coroClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *o = allocObject(vm, tagOf(proto));
    setProtos(o, {proto});
    // A clone gets a Coro of its own, so it shares slots with its proto but no stack or saved
    // state.
    Coro *c = new Coro();
    c->self = o;
    setDataPtr(o, c);
    return o;
}

}  // namespace

// Clones take their proto's tag, so comparing tags recognises every coroutine made by coroClone.
bool isCoroutine(Vm *vm, IoObject *o) { return vm->coro && tagOf(o) == tagOf(vm->coro->proto) && CORO(o); }

void switchTo(Vm *vm, Coro *to) {
    CoroSystem *s = sys(vm);
    Coro *from = s->current;
    if (to == from || to->status == Coro::Finished) return;
    if (to->status == Coro::Fresh) to->ctx = makeFiber(vm, to);  // sets its stack limit
    enter(vm, from, to);
    startSwitch(from, to);
    // Returns only when something switches back to this coroutine, which need not be `to`;
    // landed() therefore files the handle under s->previous.
    ctx::fiber back = std::move(to->ctx).resume();
    landed(vm, std::move(back));
}

void freeStack(Vm *vm, Coro *c) {
    // Checked before the flag is raised, since switchTo would ignore a finished coroutine and the
    // flag would then kill the next one to land.
    if (c->status != Coro::Suspended) return;
    vm->coro->killing = true;
    // landed() throws CoroKill on c's stack, run() catches it and switches back, so c is Fresh
    // when this returns.
    switchTo(vm, c);
}

void markCoroutines(Vm *vm) {
    if (!vm->coro) return;
    markNullable(vm, vm->coro->proto);
    markNullable(vm, vm->coro->main);
    markNullable(vm, vm->coro->current->self);
}

void initCoroutine(Vm *vm) {
    CoroSystem *s = new CoroSystem();
    IoTag *tag = newTag(vm, "Coroutine", coroClone, coroFree, coroMark);
    IoObject *proto = allocObject(vm, tag);
    setProtos(proto, {vm->objectProto});
    Coro *pc = new Coro();
    pc->self = proto;
    // The proto carries a Coro too, so isCoroutine accepts it like its clones.
    setDataPtr(proto, pc);
    s->proto = proto;
    slotSet(vm->core, symbol(vm, "Coroutine"), proto);
    addCoroutineMethods(vm, proto);
    // the first coroutine runs on the thread's own stack
    IoObject *main = static_cast<IoObject *>(coroClone(proto));
    CORO(main)->status = Coro::Running;
    slotSet(main, symbol(vm, "parentCoroutine"), proto);
    s->main = main;
    s->current = CORO(main);
    vm->coro = s;
}

// Unwinds every suspended coroutine; the Coroutine objects free the rest
// with the heap.
void freeCoroutines(Vm *vm) {
    CoroSystem *s = vm->coro;
    if (!s) return;
    IoTag *tag = tagOf(s->proto);
    // The object list is circular and ends at its own head. Unwinding happens while vm->coro is
    // still set, as switching needs it.
    for (CollectorMarker *o = vm->allObjects.next; o != &vm->allObjects; o = o->next)
        if (tagOf(o) == tag && CORO(o) && CORO(o)->status == Coro::Suspended) freeStack(vm, CORO(o));
    delete s;
    // From here on coroFree skips the stack and running-coroutine checks and simply deletes each
    // Coro.
    vm->coro = nullptr;
}

}  // namespace iovm
