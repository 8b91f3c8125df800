// Tracing mark-and-sweep collector over a pool of cells.
#include "eval.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

namespace iovm {

namespace {

// A free cell has no prev; only the first two words of it stay readable in
// the sanitizer build, so a stale pointer into it shows as a use after free.
void poisonFree(Cell *cell) {
    cell->marker.prev = nullptr;
#ifdef IO_ASAN
    ASAN_POISON_MEMORY_REGION(&cell->marker.color, sizeof(Cell) - offsetof(CollectorMarker, color));
#endif
}

void unpoison(Cell *cells, size_t n = 1) {
#ifdef IO_ASAN
    ASAN_UNPOISON_MEMORY_REGION(cells, n * sizeof(Cell));
#else
    (void)cells, (void)n;
#endif
}

void growPool(Vm *vm) {
    // every field a cell is read by is set below or when it is taken
    Cell *chunk = static_cast<Cell *>(std::malloc(kChunkCells * sizeof(Cell)));
    if (!chunk) throw std::bad_alloc();
    vm->chunks.push_back(chunk);
    for (size_t i = 0; i < kChunkCells; i++) {
        // set once and kept while free: the hash, from the cell's number in
        // the pool mixed into every bit (tables index by the low bits, and a
        // run probes the same way every time), and the body pointer
        uint64_t x = (vm->chunks.size() - 1) * kChunkCells + i + 1;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        chunk[i].marker.hash1 = uint32_t(x);
        chunk[i].marker.hash2 = cellHash2(&chunk[i].marker);
        chunk[i].marker.object = &chunk[i].body;
        poisonFree(&chunk[i]);
        chunk[i].marker.next = reinterpret_cast<CollectorMarker *>(vm->freeCells);
        vm->freeCells = &chunk[i];
    }
}

// Releases what the VM owns in an object body, after the tag's own free.
void releaseBody(Vm *vm, IoObject *o) {
    IoObjectData *d = D(o);
    if (hasFlag(o, IOOBJECT_ISSYMBOL)) {
        vm->symbolTable.erase(o);
        o->hash2 = cellHash2(o);
    }
    if (d->tag && d->tag->freeFunc) d->tag->freeFunc(o);
    freeDeadBody(vm, o);
}

// The tags a sweep has already put in ownedTags: garbage is mostly of a few
// kinds, which alternate.
struct SweptTags {
    IoTag *recent[4] = {};
    unsigned next = 0;
    void note(Vm *vm, IoTag *t) {
        for (IoTag *r : recent)
            if (r == t) return;
        vm->ownedTags.insert(t);
        recent[next++ % 4] = t;
    }
};

void release(Vm *vm, IoObject *o, SweptTags &swept) {
    IoObjectData *d = D(o);
    // most garbage is a plain Number, which owns nothing; its tag is the VM's
    if (!(d->markerCount & kPlainNumber)) {
        if (IoTag *t = d->tag) swept.note(vm, t);
        releaseBody(vm, o);
    }
    Cell *cell = reinterpret_cast<Cell *>(o);
    cell->marker.next = reinterpret_cast<CollectorMarker *>(vm->freeCells);
    vm->freeCells = cell;
    poisonFree(cell);
    vm->liveObjects--;
}

}  // namespace

void markActivations(Vm *vm, const std::vector<IoObject *> &retained, const std::vector<Frame> &frames) {
    for (IoObject *o : retained) markNullable(vm, o);
    for (const Frame &f : frames) {
        markNullable(vm, f.target);
        markNullable(vm, f.message);
        markNullable(vm, f.locals);
        markNullable(vm, f.sender);
        markNullable(vm, f.context);
        markNullable(vm, f.block);
        markNullable(vm, f.call);
    }
}

namespace {

void markRoots(Vm *vm) {
    IoState *s = vm;
    IoObject *publicRoots[] = {
        s->objectProto, s->mainCoroutine, s->currentCoroutine, s->localsProto, s->ioNil, s->ioTrue, s->ioFalse,
        s->ioNormal, s->ioBreak, s->ioContinue, s->ioReturn, s->ioEol, s->lobby, s->core,
        s->asStringMessage, s->initMessage, s->nilMessage, s->printMessage, s->mainMessage,
        static_cast<IoObject *>(s->returnValue),
    };
    for (IoObject *o : publicRoots) markNullable(vm, o);
    IoObject *privateRoots[] = {
        vm->numberProto, vm->sequenceProto, vm->listProto, vm->mapProto, vm->blockProto, vm->messageProto,
        vm->cfunctionProto, vm->callProto, vm->exceptionProto, vm->errorProto, vm->fileProto, vm->dateProto,
        vm->directoryProto, vm->systemProto, vm->protos, vm->addons, vm->operatorTable, vm->inFlight,
        vm->currentMessage, vm->uncaught, vm->traceKey,
    };
    for (IoObject *o : privateRoots) markNullable(vm, o);
    vm->sym.each([&](IoObject *sym, const char *) { markNullable(vm, sym); });
    for (IoObject *o : vm->cachedNums) markNullable(vm, o);
    markActivations(vm, vm->retained, vm->frames);
    for (auto &kv : vm->registeredProtos) markNullable(vm, kv.second);
    markCoroutines(vm);
    // traced, though marked already
    vm->markStack.insert(vm->markStack.end(), vm->oldTraced.begin(), vm->oldTraced.end());
}

void drain(Vm *vm) {
    while (!vm->markStack.empty()) {
        IoObject *o = vm->markStack.back();
        vm->markStack.pop_back();
        IoObjectData *d = D(o);
        if (PHash *h = d->slots) {
            for (uint32_t i = 0; i < h->capacity; i++) {
                if (h->entries[i].key) {
                    markObject(vm, h->entries[i].key);
                    markObject(vm, h->entries[i].value);
                }
            }
        }
        if (d->protos)
            for (IoObject **p = d->protos; *p; p++) markObject(vm, *p);
        if (d->tag && d->tag->markFunc) d->tag->markFunc(o);
    }
}

size_t heapBytes(Vm *vm) { return vm->liveObjects * sizeof(Cell) + vm->sequenceBytes + vm->containerBytes; }

}  // namespace

void outOfMemory(Vm *vm, IoObject *m) {
    // what failed to be allocated is not held: the exception fits
    raise(vm, m, "out of memory");
}

namespace {

// Past IO_MAX_HEAP: collect, and raise if that did not free enough. The
// raise leaves headroom for the exception and its handlers; a collection
// that gets back under the cap restores it.
// want: the bytes about to be allocated.
[[gnu::noinline, gnu::cold]] void heapFull(Vm *vm, size_t want = 0) {
    collect(vm);
    if (heapBytes(vm) + want < vm->heapLimit || vm->doDepth == 0) return;
    vm->heapLimit = heapBytes(vm) + std::max<size_t>(vm->maxHeap / 4, size_t(1) << 20);
    raise(vm, vm->currentMessage, "heap limit of %zu bytes (IO_MAX_HEAP) reached", vm->maxHeap);
}

}  // namespace

void storageGrown(Vm *vm, size_t n) {
    if (vm->collecting) return;
    // collections run at allocations, where natives keep what they hold
    if (vm->storageSinceCollect >= vm->storagePace) vm->collectThreshold = 0;
    roomFor(vm, n);
}

void roomFor(Vm *vm, size_t n) {
    if (vm->heapLimit && !vm->collecting && heapBytes(vm) + n >= vm->heapLimit) heapFull(vm, n);
}

void collect(Vm *vm) {
    if (vm->collecting) return;
    vm->collecting = true;
    vm->epoch++;
    if (vm->epoch == 0 || vm->epoch == kOldColor) vm->epoch = 1;
    protoShapes.fetch_add(1, std::memory_order_relaxed);
    auto started = std::chrono::steady_clock::now();
    vm->containerBytes = 0;  // the marks of Lists and Maps count them again
    markRoots(vm);
    drain(vm);
    for (IoObject *link : vm->weakLinks)
        if (IoObject *&t = weakTarget(link); t && t->color != vm->epoch && !isOld(t)) t = nullptr;
    if (keepUnreachableCoroutines(vm)) drain(vm);
    // the young chunks in address order: the cells are read one after another
    SweptTags swept;
    forEachLiveObject(vm, [&](IoObject *o) {
        if (o->color != vm->epoch && !isOld(o)) release(vm, o, swept);
    }, vm->oldChunks);
    vm->allocsSinceCollect = 0;
    // Cells the young chunks have free anyway are used up first: a
    // collection sweeps them all.
    size_t young = vm->liveObjects - vm->oldObjects;
    size_t pace = std::max<size_t>(kNurseryCells, young * 2);
    size_t idle = (vm->chunks.size() - vm->oldChunks) * kChunkCells - young;
    vm->collectThreshold = vm->stress ? 1 : std::max(pace, idle);
    // storage as big again as what survived, young cells included, brings
    // the next one forward
    vm->storageSinceCollect = 0;
    vm->storagePace = std::max(kStoragePace, vm->sequenceBytes + vm->containerBytes + young * sizeof(Cell));
    if (vm->maxHeap && heapBytes(vm) < vm->maxHeap) vm->heapLimit = vm->maxHeap;
    vm->collectSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    vm->collecting = false;
}

void rememberOld(IoObject *o) {
    if (D(o)->markerCount & kOldTraced) return;
    D(o)->markerCount |= kOldTraced;
    vmOf(o)->oldTraced.push_back(o);
}

void promoteSurvivors(Vm *vm) {
    collect(vm);
    // Messages, blocks and natives change only through writeBarrier'd
    // setters; other data with references is traced at every collection.
    auto barriered = [&](IoTag *t) {
        return !t || !t->markFunc || t == vm->tags.message || t == vm->tags.block || t == vm->tags.cfunction;
    };
    forEachLiveObject(vm, [&](IoObject *o) {
        o->color = kOldColor;
        if (!barriered(D(o)->tag)) rememberOld(o);
    });
    // Young objects get chunks of their own, which alone are swept; the
    // old chunks' free cells stay unused.
    vm->oldChunks = vm->chunks.size();
    vm->oldObjects = vm->liveObjects;
    vm->freeCells = nullptr;
    if (!vm->stress) vm->collectThreshold = kNurseryCells;
}

void growRoots(Vm *vm) { vm->retained.reserve(std::max<size_t>(16, vm->retained.capacity() * 2)); }

// The free cells once any collection due has run; raises past IO_MAX_HEAP.
static Cell *refill(Vm *vm) {
    if (vm->allocsSinceCollect >= vm->collectThreshold) collect(vm);
    if (vm->heapLimit && heapBytes(vm) >= vm->heapLimit) heapFull(vm);
    if (!vm->freeCells) growPool(vm);
    return vm->freeCells;
}

IoObject *allocSlow(Vm *vm, IoTag *tag) {
    ++vm->allocsSinceCollect;
    Cell *cell = refill(vm);
    retain(vm, &cell->marker);
    return initCell(vm, cell, tag);
}

void freeAllObjects(Vm *vm) {
    vm->collecting = true;
    // Tags' free callbacks run while every body still exists.
    forEachLiveObject(vm, [&](IoObject *o) {
        IoObjectData *d = D(o);
        if (d->tag && d->tag->freeFunc) d->tag->freeFunc(o);
        if (d->tag) vm->ownedTags.insert(d->tag);
    });
    forEachLiveObject(vm, [&](IoObject *o) {
        freeSlots(o);
        freeProtos(o);
    });
    freeTablePool(vm);
    vm->symbolTable.clear();
    for (Cell *c : vm->chunks) {
        unpoison(c, kChunkCells);
        std::free(c);
    }
    vm->chunks.clear();
    vm->freeCells = nullptr;
    vm->liveObjects = 0;
}

}  // namespace iovm
