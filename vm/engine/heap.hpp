// The heap: allocation from the cell pool, the collector's marks and write
// barrier, and the roots native code holds.
#pragma once

#include "object.hpp"

namespace iovm {

// ---- collector (heap.cpp) -------------------------------------------------

// More room on the roots stack (Vm::retained).
[[gnu::noinline, gnu::cold]] void growRoots(Vm *vm);
// A cell's second hash, set while it is free: symbols replace it by their
// text's, and put it back when they are freed.
inline uint32_t cellHash2(const IoObject *o) {
    uintptr_t addr = reinterpret_cast<uintptr_t>(o);
    return uint32_t(addr >> 36) ^ uint32_t(addr);
}
// Sets up the first free cell as a new object of tag; the caller has
// pushed it on the roots stack.
inline IoObject *initCell(Vm *vm, Cell *cell, IoTag *tag) {
    vm->freeCells = reinterpret_cast<Cell *>(cell->marker.next);
#ifdef IO_ASAN
    __asan_unpoison_memory_region(cell, sizeof(Cell));
#endif
    IoObject *o = &cell->marker;
    o->prev = o;  // in use
    o->next = nullptr;
    o->color = vm->epoch;
    // every field but the unused inline protos
    cell->body = IoObjectData{};
    cell->body.tag = tag;
    vm->liveObjects++;
    return o;
}
// A new object when no collection, check or growth is due; else null. It
// calls nothing, so a caller whose other path is a tail call saves no
// registers on this one.
inline IoObject *allocFast(Vm *vm, IoTag *tag) {
    Cell *cell = vm->freeCells;
    std::vector<IoObject *> &r = vm->retained;
    if (!cell || vm->allocsSinceCollect + 1 >= vm->collectThreshold || vm->heapLimit || r.size() == r.capacity())
        [[unlikely]] return nullptr;
    if (r.size() >= r.capacity()) __builtin_unreachable();
    // pushed before the cell is written: the compiler cannot tell those
    // stores from r's own, and would check its room again
    r.push_back(&cell->marker);
    vm->allocsSinceCollect++;
    return initCell(vm, cell, tag);
}
// allocObject past allocFast: collects, checks the cap, grows.
[[gnu::noinline]] IoObject *allocSlow(Vm *vm, IoTag *tag);
// A new object: retained, zeroed, no protos.
inline IoObject *allocObject(Vm *vm, IoTag *tag) {
    if (IoObject *o = allocFast(vm, tag)) [[likely]] return o;
    return allocSlow(vm, tag);
}
void collect(Vm *vm);
// Past the storage pace or with a cap set: brings the next collection
// forward, or collects and raises past IO_MAX_HEAP.
[[gnu::noinline, gnu::cold]] void storageGrown(Vm *vm, size_t n);
// Raises unless n bytes more fit under IO_MAX_HEAP, once a collection has
// freed what it can.
void roomFor(Vm *vm, size_t n);
// Counts n more bytes of storage outside the cells (Sequence, List and Map
// arrays) before they are allocated; may raise past IO_MAX_HEAP, leaving
// what was being grown as it was.
inline void chargeStorage(Vm *vm, size_t n) {
    vm->storageSinceCollect += n;
    if (vm->storageSinceCollect >= vm->storagePace || vm->heapLimit) [[unlikely]] storageGrown(vm, n);
}
// Raises "out of memory" at m for a failed allocation (std::bad_alloc).
[[noreturn, gnu::cold, gnu::noinline]] void outOfMemory(Vm *vm, IoObject *m);
// Objects alive once the library has loaded are old: collections neither
// free them nor trace into them, except those in Vm::oldTraced: old objects
// whose data no barrier covers, and those a store has reached since
// (writeBarrier).
constexpr uint32_t kOldColor = 0xFFFFFFFFu;
constexpr uint32_t kUsedAsProto = 1;  // in markerCount, which the VM keeps for itself
constexpr uint32_t kOldTraced = 2;    // in markerCount: listed in Vm::oldTraced
// In markerCount: a Number as newNumber made it, with no slots and Number as
// its one proto. Any change of its slots or protos clears it (shapeChanged).
constexpr uint32_t kPlainNumber = 4;
// In markerCount: a Block or CFunction whose activation is being timed.
constexpr uint32_t kTimed = 8;
inline bool beingTimed(IoObject *o) { return D(o)->markerCount & kTimed; }
// The activation of a Block or CFunction not being timed, while its kind's
// profiling is on (block.cpp): timed, it runs through activate.
[[gnu::cold, gnu::noinline]] IoObject *activateTimed(Vm *vm, IoObject *o, IoObject *target, IoObject *locals,
                                                     IoObject *m, IoObject *context);
inline bool isOld(IoObject *o) { return o->color == kOldColor; }
void rememberOld(IoObject *o);
// Call before storing an object pointer into o's slots, protos or data.
inline void writeBarrier(IoObject *o) {
    if (isOld(o) && !(D(o)->markerCount & kOldTraced)) [[unlikely]] rememberOld(o);
}
// Makes every object alive now old; after the library has loaded.
void promoteSurvivors(Vm *vm);
inline void markObject(Vm *vm, IoObject *o) {
    if (o->color == vm->epoch || isOld(o)) return;
    o->color = vm->epoch;
    vm->markStack.push_back(o);
}
inline void markNullable(Vm *vm, IoObject *o) { if (o) markObject(vm, o); }
// What an evaluator holds: its retained objects and its frames.
void markActivations(Vm *vm, const std::vector<IoObject *> &retained, const std::vector<Frame> &frames);
void freeAllObjects(Vm *vm);
// The target of a WeakLink: not kept alive, null once collected.
inline IoObject *&weakTarget(IoObject *link) { return *reinterpret_cast<IoObject **>(&D(link)->data.pointers.ptr); }

// ---- roots held by native code and the evaluator ------------------------------

// Keeps o alive until the running native returns, or the innermost
// RetainScope ends.
// Growth is a call, so callers that inline this carry no reallocation code.
inline IoObject *retain(Vm *vm, IoObject *o) {
    std::vector<IoObject *> &r = vm->retained;
    if (r.size() == r.capacity()) [[unlikely]] growRoots(vm);
    if (r.size() >= r.capacity()) __builtin_unreachable();
    r.push_back(o);
    return o;
}

// Drops the objects retained since the stack held mark of them.
inline void dropRetained(Vm *vm, size_t mark) {
    std::vector<IoObject *> &r = vm->retained;
    if (mark < r.size()) r.erase(r.begin() + long(mark), r.end());  // inline: resize is a call
}

// Pops objects retained during a scope; the evaluator and natives use it to
// drop temporaries.
struct RetainScope {
    Vm *vm;
    size_t mark;
    explicit RetainScope(Vm *v) : vm(v), mark(v->retained.size()) {}
    ~RetainScope() { dropRetained(vm, mark); }
    void reset() { dropRetained(vm, mark); }
    RetainScope(const RetainScope &) = delete;
    RetainScope &operator=(const RetainScope &) = delete;
};

// Raises unless n items of itemSize bytes are a size the VM will allocate.
void guardSize(Vm *vm, IoObject *m, double n, size_t itemSize = 1);

// Calls f(o) for every object the collector knows in the chunks from
// `first` on (a collection sweeps only the young ones); f must not
// allocate, and may free only o.
template <class F>
void forEachLiveObject(Vm *vm, F &&f, size_t first = 0) {
    for (auto chunk = vm->chunks.begin() + long(first); chunk != vm->chunks.end(); ++chunk)
        for (Cell *c = *chunk, *end = c + kChunkCells; c != end; c++)
            if (c->marker.prev) f(&c->marker);
}

}  // namespace iovm
