// Coroutine switching on Boost.Context fibers on pooled stacks, which
// suspended coroutines share past kMaxSlots of them.
#include "fiber.hpp"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#ifdef IO_ASAN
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
// An mprotect'ed guard page splits a mapping in two, and the kernel caps a
// process's mappings (vm.max_map_count, 65530 by default): where guard
// regions (MADV_GUARD_INSTALL) are missing, past this many guarded stacks new
// ones rely on the stack limit alone.
constexpr size_t kMaxGuarded = 12000;
constexpr size_t kChunkBytes = 4 * 1024 * 1024;

// Thrown into a suspended coroutine to unwind its stack before it is freed.
struct CoroKill {};
// Thrown to end a try from inside: its coroutine resumed its parent.
struct TryLeave {
    IoObject *coro;
};

size_t pageSize() {
    static size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

#ifndef MADV_GUARD_INSTALL
#define MADV_GUARD_INSTALL 102
#endif
constexpr int kPidfdSelf = -10000;  // PIDFD_SELF: this process, for process_madvise

// One madvise over many ranges (a chunk has at most 64 stacks, within
// IOV_MAX); false when the kernel cannot.
bool adviseAll(std::vector<iovec> &ranges, int advice) {
    size_t bytes = 0;
    for (iovec &r : ranges) bytes += r.iov_len;
    ssize_t done = syscall(SYS_process_madvise, kPidfdSelf, ranges.data(), ranges.size(), advice, 0);
    return done >= 0 && size_t(done) == bytes;
}

// A new chunk's stacks get their guard pages and their top pages at once: a
// first touch faulting in each top page costs several times more.
void prepareChunk(StackPool &pool, char *base, size_t total, size_t count) {
    size_t page = pageSize();
    std::vector<iovec> guards(count), tops(count);
    for (size_t i = 0; i < count; i++) {
        guards[i] = {base + i * total, page};
        tops[i] = {base + (i + 1) * total - page, page};
    }
    if (!adviseAll(guards, MADV_GUARD_INSTALL))
        for (iovec &g : guards)
            if (madvise(g.iov_base, page, MADV_GUARD_INSTALL) != 0 && pool.guarded < kMaxGuarded &&
                mprotect(g.iov_base, page, PROT_NONE) == 0)
                pool.guarded++;
    adviseAll(tops, MADV_POPULATE_WRITE);
}

// Stacks of one size past which a new coroutine takes a suspended one's,
// among the next few tried, when that one's copy is small: a deep stack
// would cost as much to copy as to keep.
constexpr size_t kMaxSlots = 256;
constexpr size_t kVictimsTried = 8;
constexpr size_t kShallow = 8192;

// Copies stack bytes, the poisoned ones of frames included.
#ifdef IO_ASAN
__attribute__((no_sanitize("address")))
#endif
void copyStack(char *to, const char *from, size_t n) {
    for (size_t i = 0; i < n; i++) to[i] = from[i];
}

// The lowest byte a suspended coroutine's stack uses: where its continuation
// saved its registers, unless it left from another stack (a state entered
// from it switching there), when all of it.
char *lowestInUse(Coro *c) {
    static_assert(sizeof(ctx::fiber) == sizeof(char *), "a fiber is its stack pointer");
    char *sp = *reinterpret_cast<char *const *>(&c->ctx);
    char *low = c->slot->bottom + pageSize();
    return sp >= low && sp < c->slot->bottom + c->slot->size ? sp : low;
}

// Copies a suspended coroutine's bytes out; its stack is free to use.
void evict(Coro *c) {
    StackSlot *sl = c->slot;
    char *top = sl->bottom + sl->size, *low = lowestInUse(c);
    c->savedSize = size_t(top - low);
    c->saved = static_cast<char *>(std::malloc(c->savedSize));
    if (!c->saved) throw std::bad_alloc();
    copyStack(c->saved, low, c->savedSize);
    sl->occupant = nullptr;
}

// Puts a waiting coroutine's bytes back, copying out the occupant first.
void bringBack(Coro *c) {
    StackSlot *sl = c->slot;
    if (sl->occupant) evict(sl->occupant);
    char *to = sl->bottom + sl->size - c->savedSize;
#ifdef IO_ASAN
    // the poison of the frames that ran here is not this coroutine's
    ASAN_UNPOISON_MEMORY_REGION(sl->bottom, sl->size);
#endif
    copyStack(to, c->saved, c->savedSize);
    std::free(c->saved);
    c->saved = nullptr;
    c->savedSize = 0;
    sl->occupant = c;
}

void addChunk(StackPool &pool, StackPool::Size &k, size_t total) {
    size_t count = std::max<size_t>(1, std::min<size_t>(64, kChunkBytes / total));
    void *p = mmap(nullptr, total * count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    char *base = static_cast<char *>(p);
    pool.chunks.emplace_back(base, total * count);
    prepareChunk(pool, base, total, count);
    for (size_t i = count; i-- > 0;) {
        StackSlot *sl = &pool.slots.emplace_back(StackSlot{base + i * total, total});
        k.all.push_back(sl);
        k.vacant.push_back(sl);
        sl->listed = true;
    }
}

// A stack for c: a vacant one, a new one, or past kMaxSlots a shallow
// suspended coroutine's (not the running one's).
StackSlot *takeStack(StackPool &pool, size_t total, Coro *c) {
    StackPool::Size &k = pool.sizes[total];
    for (;;) {
        while (!k.vacant.empty()) {
            StackSlot *sl = k.vacant.back();
            k.vacant.pop_back();
            sl->listed = false;
            if (!sl->occupant) {
                sl->occupant = c;
                return sl;
            }
        }
        if (k.all.size() < kMaxSlots) {
            addChunk(pool, k, total);
            continue;
        }
        for (size_t i = 0; i < std::min<size_t>(kVictimsTried, k.all.size()); i++) {
            StackSlot *sl = k.all[k.next++ % k.all.size()];
            Coro *o = sl->occupant;
            if (o && o->status == Coro::Suspended && size_t(sl->bottom + sl->size - lowestInUse(o)) <= kShallow) {
                evict(sl->occupant);
                sl->occupant = c;
                return sl;
            }
        }
        addChunk(pool, k, total);
    }
}

// A stack of `usable` bytes plus the margin, from the pool.
struct PooledStack {
    Vm *vm;
    Coro *coro;
    size_t usable;
    ctx::stack_context allocate() {
        size_t page = pageSize();
        size_t total = (usable + kMargin + page - 1) / page * page + page;
        StackSlot *sl = takeStack(vm->coro->pool, total, coro);
        char *p = sl->bottom;
#ifdef IO_ASAN
        // Frames a coroutine left without returning, here or in memory an
        // earlier state unmapped, leave their poison behind; the runtime's
        // own frames would trip on it.
        ASAN_UNPOISON_MEMORY_REGION(p, total);
#endif
        coro->slot = sl;
        coro->stackBottom = p;
        coro->stackSize = total;
        coro->stackLimit = p + page + kMargin;
        ctx::stack_context sc;
        sc.size = total;
        sc.sp = p + total;
        return sc;
    }
    void deallocate(ctx::stack_context &) noexcept {
        // kept with its pages for the next coroutine
        StackSlot *sl = coro->slot;
        coro->slot = nullptr;
        if (sl->occupant == coro) sl->occupant = nullptr;
        if (!sl->listed) {
            sl->listed = true;
            vm->coro->pool.sizes[sl->size].vacant.push_back(sl);
        }
    }
};

CoroSystem *sys(Vm *vm) { return vm->coro; }

// Swapped, so a switch costs the same however deep the coroutines are,
// except where a swap would leave the Vm without room: a coroutine
// suspending for the first time takes a copy of just its size, and one
// coming back with less room than the Vm has is copied in.
template <typename T>
void putAway(std::vector<T> &saved, std::vector<T> &live) {
    if (saved.capacity()) saved.swap(live);
    else saved.assign(live.begin(), live.end());
    live.clear();
}

template <typename T>
void takeBack(std::vector<T> &live, std::vector<T> &saved) {
    if (saved.capacity() >= live.capacity()) live.swap(saved);
    else live.assign(saved.begin(), saved.end());
    saved.clear();
}

void saveState(Vm *vm, Coro *c) {
    putAway(c->retained, vm->retained);
    putAway(c->frames, vm->frames);
    // under a budget every check takes the slow path, against the real limit
    c->stackLimit = vm->budget.active ? vm->realStackLimit : vm->stackLimit;
    c->frameBase = vm->frameBase;
    c->currentMessage = vm->currentMessage;
    c->inFlight = vm->inFlight;
}

void loadState(Vm *vm, Coro *c) {
    takeBack(vm->retained, c->retained);
    takeBack(vm->frames, c->frames);
    if (vm->budget.active) {
        vm->stackLimit = reinterpret_cast<char *>(UINTPTR_MAX);
        vm->realStackLimit = c->stackLimit;
    } else {
        vm->stackLimit = c->stackLimit;
    }
    vm->frameBase = c->frameBase;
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
    if (!s->viaTramp && s->previous && !s->previous->stackBottom && s->previous->status != Coro::Fresh) {
        // the thread's own stack, learnt on first leaving it
        s->previous->stackBottom = static_cast<char *>(const_cast<void *>(bottom));
        s->previous->stackSize = size;
    }
#endif
    if (s->viaTramp) {
        s->viaTramp = false;
        s->trampCtx = std::move(from);
    } else if (s->previous) {
        s->previous->ctx = std::move(from);
    }
    if (s->killing) {
        s->killing = false;
        throw CoroKill{};
    }
    if (s->hostError && cur->self == s->main) {
        std::exception_ptr e = s->hostError;
        s->hostError = nullptr;
        std::rethrow_exception(e);
    }
}

// The machine stack running on this thread when it is a coroutine's, for
// every Vm's stack checks: a host callback may enter another Vm from it.
struct ThreadStack {
    char *limit = nullptr, *top = nullptr;
};
thread_local ThreadStack threadStack;

// Makes `to` the running coroutine in the Vm's bookkeeping.
void enter(Vm *vm, Coro *from, Coro *to) {
    CoroSystem *s = sys(vm);
    saveState(vm, from);
    from->outerLimit = threadStack.limit;
    from->outerTop = threadStack.top;
    if (to->self == s->main) threadStack = {to->outerLimit, to->outerTop};
    else threadStack = {to->stackLimit, to->stackBottom + to->stackSize};
    if (from->status == Coro::Running) from->status = Coro::Suspended;
    loadState(vm, to);
    to->status = Coro::Running;
    s->current = to;
    vm->currentCoroutine = to->self;
    s->previous = from;
}

// A coroutine control can go to: not the proto, not a finished one.
bool resumable(Vm *vm, IoObject *o) {
    if (!o || !isCoroutine(vm, o) || o == sys(vm)->proto) return false;
    Coro *c = CORO(o);
    return c->host ? c->status == Coro::Running : c->status != Coro::Finished;
}

// The machine coroutine that runs o.
Coro *machine(IoObject *o) {
    Coro *c = CORO(o);
    return c->host ? c->host : c;
}

IoObject *parentOf(Vm *vm, IoObject *c) {
    IoObject *p = lookup(c, sys(vm)->sym.parent);
    return p != c && resumable(vm, p) ? p : nullptr;
}

void reportUncaught(Vm *vm, IoObject *e) {
    if (vm->exceptionCallback) vm->exceptionCallback(vm, e);
    else printText(vm, errorReport(vm, e));
}

ctx::fiber makeFiber(Vm *vm, Coro *c);

void forget(Vm *vm, Coro *c) {
    std::vector<IoObject *>().swap(c->retained);
    std::vector<Frame>().swap(c->frames);
    c->stackBottom = nullptr;
    c->stackSize = 0;
    c->active = c->self;
    CoroSystem *s = vm->coro;
    if (c->livePrev) c->livePrev->liveNext = c->liveNext;
    else if (s->live == c) s->live = c->liveNext;
    if (c->liveNext) c->liveNext->livePrev = c->livePrev;
    c->livePrev = c->liveNext = nullptr;
}

// The small stack's body: brings back trampTarget, having kept the
// continuation of trampFrom (none when the coroutine leaving has finished),
// and switches there; ends when trampTarget is null.
ctx::fiber trampoline(Vm *vm, ctx::fiber &&from) {
    CoroSystem *s = sys(vm);
    for (;;) {
#ifdef IO_ASAN
        __sanitizer_finish_switch_fiber(s->tramp.fakeStack, nullptr, nullptr);
#endif
        Coro *to = s->trampTarget;
        if (!to) {
            startSwitch(nullptr, s->current);
            return std::move(from);
        }
        if (s->trampFrom) s->trampFrom->ctx = std::move(from);
        bringBack(to);
        s->viaTramp = true;
        startSwitch(&s->tramp, to);
        from = std::move(to->ctx).resume();
    }
}

struct TrampStack {
    Coro *tramp;
    ctx::stack_context allocate() {
        size_t size = 256 * 1024;
        void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        tramp->stackBottom = static_cast<char *>(p);
        tramp->stackSize = size;
        ctx::stack_context sc;
        sc.size = size;
        sc.sp = static_cast<char *>(p) + size;
        return sc;
    }
    void deallocate(ctx::stack_context &sc) noexcept { munmap(static_cast<char *>(sc.sp) - sc.size, sc.size); }
};

// The continuation to resume for `to`, which must come back to the stack of
// `from`, the coroutine switching (null when it has finished).
ctx::fiber &viaTrampoline(Vm *vm, Coro *from, Coro *to) {
    CoroSystem *s = sys(vm);
    if (!s->trampCtx)
        s->trampCtx = ctx::fiber(std::allocator_arg, TrampStack{&s->tramp},
                                 [vm](ctx::fiber &&f) { return trampoline(vm, std::move(f)); });
    s->trampTarget = to;
    s->trampFrom = from;
    startSwitch(from, &s->tramp);
    return s->trampCtx;
}

// Brings `to` back onto its stack, unless `from` runs there: then the small
// stack must, once `from` has left; answers whether it must.
bool needsTrampoline(Coro *from, Coro *to) {
    if (!to->saved) return false;
    if (to->slot->occupant == from) return true;
    bringBack(to);
    return false;
}

// The body of every coroutine but the first: runs `main`, then hands over to
// the parent or the queue and lets its stack go.
ctx::fiber run(Vm *vm, Coro *c, ctx::fiber &&from) {
    CoroSystem *s = sys(vm);
    Coro *next = nullptr;
    bool killed = false;
    try {
        landed(vm, std::move(from));
        try {
            // what `main` does, without a frame of its own in reports
            IoObject *m = lookup(c->self, s->sym.runMessage);
            IoObject *target = lookup(c->self, s->sym.runTarget);
            IoObject *locals = lookup(c->self, s->sym.runLocals);
            IoObject *r = vm->ioNil;
            if (m && tagOf(m) == vm->tags.message)
                r = evalChain(vm, m, locals ? locals : vm->ioNil, target ? target : vm->ioNil);
            vm->stopStatus = STOP_NORMAL;
            slotSet(c->self, s->sym.result, r);
        } catch (IoRaise &e) {
            vm->stopStatus = STOP_NORMAL;
            vm->inFlight = nullptr;
            vm->frames.clear();
            retain(vm, e.exception);
            slotSet(c->self, s->sym.exception, e.exception);
            if (lookup(e.exception, s->sym.coroutine)) slotSet(e.exception, s->sym.coroutine, c->self);
            if (!parentOf(vm, c->self)) reportUncaught(vm, e.exception);
        }
        IoObject *n = parentOf(vm, c->self);
        if (n) unqueue(queueOf(vm, c->self), n);
        else n = popRunnable(vm, queueOf(vm, c->self), c->self);
        if (!n) nothingLeftToResume(vm, c->self, nullptr, nullptr);
        next = machine(n);
    } catch (CoroKill &) {
        killed = true;
        next = s->previous;
    } catch (IoRaise &e) {
        // raised while handing over: the first coroutine takes it
        s->hostError = std::make_exception_ptr(e);
    } catch (...) {
        s->hostError = std::current_exception();
    }
    if (s->hostError) next = CORO(s->main);
    vm->stopStatus = STOP_NORMAL;
    if (next->status == Coro::Fresh) next->ctx = makeFiber(vm, next);
    bool tramp = needsTrampoline(c, next);
    enter(vm, c, next);
    c->status = killed ? Coro::Fresh : Coro::Finished;
    forget(vm, c);
    if (tramp) return std::move(viaTrampoline(vm, nullptr, next));
    startSwitch(nullptr, next);
    return std::move(next->ctx);
}

size_t requestedStack(Vm *vm, Coro *c) {
    IoObject *n = lookup(c->self, vm->coro->sym.stackSize);
    double v = n && isNum(vm, n) ? NUM(n) : 131072;
    if (!(v >= 16384)) v = 16384;
    if (v > 1024.0 * 1024 * 1024) v = 1024.0 * 1024 * 1024;
#ifdef IO_ASAN
    v *= 4;  // instrumented frames are larger
#endif
    return size_t(v);
}

ctx::fiber makeFiber(Vm *vm, Coro *c) {
    CoroSystem *s = vm->coro;
    if (!c->livePrev && s->live != c) {
        c->liveNext = s->live;
        if (s->live) s->live->livePrev = c;
        s->live = c;
    }
    return ctx::fiber(std::allocator_arg, PooledStack{vm, c, requestedStack(vm, c)},
                      [vm, c](ctx::fiber &&from) { return run(vm, c, std::move(from)); });
}

void coroMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    Coro *c = CORO(o);
    if (!c) return;
    Vm *vm = vmOf(o);
    markActivations(vm, c->retained, c->frames);
    markNullable(vm, c->currentMessage);
    markNullable(vm, c->inFlight);
    markNullable(vm, c->active);
    if (c->host && c->status == Coro::Running) markNullable(vm, c->host->self);
}

void coroFree(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    Coro *c = CORO(o);
    if (!c) return;
    std::free(c->saved);
    delete c;
    setDataPtr(o, nullptr);
}

void *coroClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *o = allocObject(vm, tagOf(proto));
    setProtos(o, {proto});
    Coro *c = new Coro();
    c->self = o;
    c->active = o;
    setDataPtr(o, c);
    return o;
}

}  // namespace

IoObject *queueOf(Vm *vm, IoObject *c) {
    IoObject *q = lookupCached(vm->queueLookup, c, sys(vm)->sym.queue);
    return q && isList(vm, q) ? q : nullptr;
}

void unqueue(IoObject *q, IoObject *c) {
    if (!q) return;
    ListData *l = LIST(q);
    for (size_t i = l->size(); i-- > 0;)
        if ((*l)[i] == c) l->erase(l->begin() + long(i));
}

// The front of the queue that can run, taken out; null when none.
IoObject *popRunnable(Vm *vm, IoObject *q, IoObject *except) {
    while (q && !LIST(q)->empty()) {
        IoObject *x = LIST(q)->front();
        LIST(q)->erase(LIST(q)->begin());
        if (x != except && resumable(vm, x)) return x;
    }
    return nullptr;
}

bool onCoroutineStack(const char *probe) {
    return threadStack.top && probe >= threadStack.limit && probe < threadStack.top;
}

bool isCoroutine(Vm *vm, IoObject *o) { return vm->coro && tagOf(o) == tagOf(vm->coro->proto) && CORO(o); }

IoObject *currentCoroutine(Vm *vm) { return vm->coro->current->active; }

// A proxy has no protos and holds its future: a truth test waits for the
// value.
bool otherTruthy(Vm *vm, IoObject *o) {
    IoObject **protos = D(o)->protos;
    if (protos && protos[0]) return true;
    IoObject *future = slotGet(o, symbol(vm, "_future"));
    if (!future) return true;
    RetainScope rs(vm);
    return truthy(vm, send(vm, future, symbol(vm, "waitOnResult")));
}

void switchTo(Vm *vm, IoObject *o) {
    CoroSystem *s = sys(vm);
    if (!s->unreachable.empty() && !s->killing) unwindUnreachableCoroutines(vm);
    if (!resumable(vm, o)) return;
    Coro *to = machine(o);
    Coro *from = s->current;
    if (to == from) return;
    retain(vm, o);
    if (to->status == Coro::Fresh) to->ctx = makeFiber(vm, to);  // sets its stack limit
    bool tramp = needsTrampoline(from, to);
    enter(vm, from, to);
    if (!tramp) startSwitch(from, to);
    ctx::fiber back = std::move(tramp ? viaTrampoline(vm, from, to) : to->ctx).resume();
    landed(vm, std::move(back));
}

IoObject *mainParent(Vm *vm) {
    CoroSystem *s = sys(vm);
    return s->current == CORO(s->main) ? parentOf(vm, s->main) : nullptr;
}

void freeStack(Vm *vm, Coro *c) {
    if (c->status != Coro::Suspended || c->host || c->self == vm->coro->main) return;
    vm->coro->killing = true;
    switchTo(vm, c->self);
}

void leaveTry(Vm *, IoObject *tryCoro) { throw TryLeave{tryCoro}; }

void nothingLeftToResume(Vm *vm, IoObject *pausing, IoObject *locals, IoObject *m) {
    std::string text = "Scheduler: nothing left to resume so we are exiting\n";
    try {
        text += backTrace(vm, pausing, locals, m);
    } catch (IoRaise &) {
        vm->inFlight = nullptr;
    }
    printText(vm, text);
    std::fflush(stdout);
    if (vm->exitCallback) vm->exitCallback(vm->callbackContext, 1);
    std::exit(1);
}

TryRun *tryAround(Vm *vm, IoObject *m) {
    TryRun *t = vm->coro->current->tries;
    // the try's chain roots its running message at retainedAt; every method
    // adds a frame, every native's evaluation adds roots
    if (!t || vm->frames.size() != t->frames || vm->retained.size() != t->retainedAt + 2 ||
        vm->retained[t->retainedAt] != m)
        return nullptr;
    return t;
}

// try: the code runs in a coroutine of its own on the caller's stack; a
// raise or a resumeParentCoroutine inside ends it.
IoObject *runTry(Vm *vm, IoObject *locals, IoObject *m) {
    CoroSystem *s = sys(vm);
    Coro *host = s->current;
    IoObject *t = retain(vm, static_cast<IoObject *>(coroClone(s->proto)));
    Coro *tc = CORO(t);
    tc->host = host;
    tc->status = Coro::Running;
    slotSet(t, s->sym.parent, host->active);
    size_t frames = vm->frames.size();
    TryRun run{host->tries, vm->retained.size(), frames};
    struct Nest {
        Vm *vm;
        Coro *host, *tc;
        IoObject *outer;
        TryRun *outerTries;
        size_t frameBase;
        ~Nest() {
            host->active = outer;
            host->tries = outerTries;
            tc->status = Coro::Finished;
            vm->frameBase = frameBase;
        }
    } nest{vm, host, tc, host->active, host->tries, vm->frameBase};
    host->active = t;
    host->tries = &run;
    vm->frameBase = frames;
    IoObject *ex = nullptr;
    try {
        argAt(vm, m, locals, 0);
        vm->stopStatus = STOP_NORMAL;  // a return or break inside ends only the try
        if (!run.raised) return nil(vm);
        ex = run.raised;
    } catch (IoRaise &e) {
        ex = e.exception;
        vm->inFlight = nullptr;
    } catch (TryLeave &l) {
        if (l.coro != t) throw;
        vm->frames.resize(frames);
        vm->stopStatus = STOP_NORMAL;
        IoObject *left = lookup(t, s->sym.exception);
        return left ? left : nil(vm);
    }
    vm->frames.resize(frames);
    vm->stopStatus = STOP_NORMAL;
    retain(vm, ex);
    if (__atomic_load_n(&vm->receivedSignal, __ATOMIC_RELAXED) >= kStopSignal) {
        vm->inFlight = ex;
        throw IoRaise{ex};
    }
    slotSet(t, s->sym.exception, ex);
    if (lookup(ex, s->sym.coroutine)) slotSet(ex, s->sym.coroutine, t);
    return ex;
}

const void *machineStack(Vm *vm) { return vm->coro ? vm->coro->current : nullptr; }

void markCoroutines(Vm *vm) {
    CoroSystem *s = vm->coro;
    if (!s) return;
    markNullable(vm, s->proto);
    markNullable(vm, s->main);
    s->sym.each([&](IoObject *sym, const char *) { markNullable(vm, sym); });
    for (auto &[setter, slot] : s->setters) {
        markObject(vm, setter);
        markObject(vm, slot);
    }
    if (s->current) markNullable(vm, s->current->self);
    for (Coro *c : s->unreachable) markObject(vm, c->self);
}

// A suspended coroutine nothing reaches can never run again. Its stack is
// unwound (CoroKill) rather than dropped: natives and the binding on it hold
// C++ objects that own memory or must be undone (retain scopes, vectors,
// strings), and they let a foreign exception pass, rethrowing it after their
// own cleanup (across a C library too). That needs a coroutine switch, which
// a collection may not make from inside an allocation, so the coroutine and
// all it holds stay until the next switch or `Collector collect`.
bool keepUnreachableCoroutines(Vm *vm) {
    CoroSystem *s = vm->coro;
    if (!s) return false;
    size_t kept = s->unreachable.size();
    for (Coro *c = s->live; c; c = c->liveNext) {
        IoObject *o = c->self;
        if (o->color == vm->epoch || isOld(o) || c->status != Coro::Suspended) continue;
        s->unreachable.push_back(c);
        markObject(vm, o);
    }
    return s->unreachable.size() > kept;
}

bool unwindUnreachableCoroutines(Vm *vm) {
    CoroSystem *s = vm->coro;
    if (!s || s->unwinding || s->unreachable.empty()) return false;
    struct Unwinding {
        CoroSystem *s;
        Unwinding(CoroSystem *s) : s(s) { s->unwinding = true; }
        ~Unwinding() { s->unwinding = false; }
    } unwinding{s};
    while (!s->unreachable.empty()) {
        Coro *c = s->unreachable.back();
        s->unreachable.pop_back();
        RetainScope rs(vm);
        retain(vm, c->self);
        freeStack(vm, c);
    }
    return true;
}

void initCoroutine(Vm *vm) {
    CoroSystem *s = new CoroSystem();
    vm->coro = s;
    IoTag *tag = newTag(vm, "Coroutine", coroClone, coroFree, coroMark);
    IoObject *proto = newProto(vm, tag);
    Coro *pc = new Coro();
    pc->self = proto;
    pc->active = proto;
    setDataPtr(proto, pc);
    s->proto = proto;
    s->sym.each([&](IoObject *&sym, const char *text) { sym = symbol(vm, text); });
    slotSet(vm->core, symbol(vm, "Coroutine"), proto);
    addCoroutineMethods(vm, proto);
    // the first coroutine runs on the thread's own stack
    IoObject *main = static_cast<IoObject *>(coroClone(proto));
    CORO(main)->status = Coro::Running;
    slotSet(main, s->sym.parent, proto);
    s->main = main;
    s->current = CORO(main);
    vm->mainCoroutine = vm->currentCoroutine = main;
}

// Unwinds every suspended coroutine; the Coroutine objects free the rest
// with the heap.
void freeCoroutines(Vm *vm) {
    CoroSystem *s = vm->coro;
    if (!s) return;
    std::vector<Coro *> suspended;
    for (Coro *c = s->live; c; c = c->liveNext) suspended.push_back(c);
    for (Coro *c : suspended) freeStack(vm, c);
    if (s->trampCtx) {
        // the small stack's body ends
        Coro *cur = s->current;
        std::move(viaTrampoline(vm, cur, nullptr)).resume();
#ifdef IO_ASAN
        __sanitizer_finish_switch_fiber(cur->fakeStack, nullptr, nullptr);
#endif
    }
    // neighbouring chunks go in one call: each call flushes the TLB
    auto &chunks = s->pool.chunks;
    std::sort(chunks.begin(), chunks.end());
    for (size_t i = 0; i < chunks.size();) {
        char *start = chunks[i].first, *end = start + chunks[i].second;
        for (i++; i < chunks.size() && chunks[i].first == end; i++) end += chunks[i].second;
        munmap(start, size_t(end - start));
    }
    delete s;
    vm->coro = nullptr;
    vm->mainCoroutine = vm->currentCoroutine = nullptr;
}

}  // namespace iovm
