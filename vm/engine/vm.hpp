// Internal interface of the VM: object model, state, evaluator and helpers
// shared by the core protos.
#pragma once

#include "iovm.h"
#include "tables.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Set in builds under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define IO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IO_ASAN 1
#endif
#endif
#ifdef IO_ASAN
#include <sanitizer/asan_interface.h>
#endif

struct UArray {
    uint8_t *bytes;      // always NUL-terminated at bytes[size]
    size_t size;         // in bytes
    size_t capacity;     // allocated bytes, excluding the terminator
    CTYPE itemType;
    CENCODING encoding;
    bool immutable;
    std::string *text;   // UTF-8 form of ucs2/ucs4 text, made on request
};

namespace iovm {

struct Vm;
struct CoroSystem;
using Fn = IoMethodFunc *;

// A marker and its body, allocated together from the pool.
struct Cell {
    CollectorMarker marker;
    IoObjectData body;
    IoObject *inlineProtos[2];  // the protos array of an object with one proto
};
constexpr size_t kChunkCells = 1024;  // cells the collector allocates at once
constexpr size_t kNurseryCells = 4096;  // young objects made between collections at least
constexpr int kSharedNumMin = -10, kSharedNumMax = 256;  // integers in this range are shared Numbers

// Open-addressing slot table keyed by symbol pointer.
struct Slot {
    IoObject *key;
    IoObject *value;
};

}  // namespace iovm

struct PHash {
    uint32_t capacity;  // power of two
    uint32_t count;
    iovm::Slot *entries;
};

namespace iovm {

// ---- object bodies --------------------------------------------------------

inline IoObjectData *D(IoObject *o) { return o->object; }
inline void *dataPtr(IoObject *o) { return o->object->data.pointers.ptr; }
inline void setDataPtr(IoObject *o, void *p) { o->object->data.pointers.ptr = p; }
inline uint8_t &flags(IoObject *o) { return o->object->hasDoneLookupisActivatableisDirtyownsSlotsisSymbolisLocalsisReferencedsentWillFree; }
inline bool hasFlag(IoObject *o, uint8_t f) { return (flags(o) & f) != 0; }
inline void setFlag(IoObject *o, uint8_t f, bool on) {
    if (on) flags(o) |= f; else flags(o) &= uint8_t(~f);
}
inline IoTag *tagOf(IoObject *o) { return o->object->tag; }

// A receiver without the slot whose one proto is `proto` finds it in
// `holder`, at `value` in its table, while protoShapes still reads `shapes`:
// only adding or removing a proto's slot moves table entries, and that
// changes protoShapes.
struct LookupCache {
    IoObject *proto, *holder;
    IoObject **value;
    uint64_t shapes;
    IoObject *numberFn = nullptr;  // the value when it was Number's operator numberOp
    int numberOp = 0;
};

// A chain compiled for the evaluator's fast path (eval.cpp).
struct FastChain;
struct FastChainDelete {
    void operator()(FastChain *) const;
};

struct Msg {
    IoObject *self;               // the Message object holding this
    IoObject *name;               // symbol
    std::vector<IoObject *> args; // Message objects
    IoObject *next;               // Message object or null
    IoObject *cached;             // literal value or null
    IoObject *label;              // symbol: file name
    int line;
    int character = 0;            // column, when set
    IoObject *previous = nullptr; // the message whose next this is
    // Made by the first send that searches protos; a new name drops it.
    std::unique_ptr<LookupCache> ic = nullptr;
    // The chain from here, compiled while fastEpoch is the VM's messageEpoch.
    std::unique_ptr<FastChain, FastChainDelete> fast = nullptr;
    uint64_t fastEpoch = 0;
    bool sentOnly = false;  // has no compiled form, or its checks keep failing
    bool unmade = false;    // compiled as one statement assigning nothing: a body may run without its locals
};

inline Msg *MSG(IoObject *m) { return static_cast<Msg *>(dataPtr(m)); }

struct BlockData {
    IoObject *body;                  // Message or null
    std::vector<IoObject *> argNames; // symbols
    IoObject *scope;                 // null for a method
    bool needsCall;
    bool passStops = false;          // return, break, continue leave the block
    bool plainArgs = false;          // argument names distinct, none of them self or call
    uint32_t namesVersion = 0;       // changes whenever argNames does
    double profilerTime = 0;         // processor seconds while profiling was on
};
inline BlockData *BLOCK(IoObject *b) { return static_cast<BlockData *>(dataPtr(b)); }

struct CFuncData {
    Fn f;
    IoObject *uniqueName;  // symbol or null
    IoObject *typeName;    // symbol or null: methods any object accepts
    double profilerTime = 0;  // processor seconds while profiling was on
    int numberOp = 0;         // Number's own operator this runs (numberOp), else 0
    bool callsBlock = false;  // Block's call: the evaluator activates the block itself
    uint8_t slotOp = 0;       // kSetSlot or kUpdateSlot: the evaluator assigns a literal name itself
    bool passesArg = false;   // Object's "", which answers its argument: compiled chains run it themselves
    bool runsIf = false;      // Object's if: the evaluator runs it itself
    IoTag *receiverTag = nullptr;  // from IoObject_addMethod_: the only tag its receivers may carry
};
enum SlotOp : uint8_t { kSetSlot = 1, kUpdateSlot };
inline CFuncData *CFUNC(IoObject *c) { return static_cast<CFuncData *>(dataPtr(c)); }

struct CallData {
    IoObject *sender, *message, *target, *slotContext, *activated;
    int32_t stopStatus;
    IoObject *coroutine = nullptr;  // the one the activation runs in
};
inline CallData *CALL(IoObject *c) { return static_cast<CallData *>(dataPtr(c)); }

using ListData = std::vector<IoObject *>;
inline ListData *LIST(IoObject *l) { return static_cast<ListData *>(dataPtr(l)); }

struct MapData {
    std::vector<std::pair<IoObject *, IoObject *>> items;  // symbol -> value, insertion order; null key: removed
    PtrMap<size_t> index;
};
inline MapData *MAP(IoObject *m) { return static_cast<MapData *>(dataPtr(m)); }

inline UArray *UA(IoObject *s) { return static_cast<UArray *>(dataPtr(s)); }
std::string_view wideText(UArray *u);
// The text of a Sequence as UTF-8: the raw bytes of ascii and utf8 text,
// converted from ucs2/ucs4, the printed items of a number sequence.
inline std::string_view sv(IoObject *s) {
    UArray *u = UA(s);
    if (u->encoding > CENCODING_UTF8 || u->itemType >= CTYPE_float32_t) return wideText(u);
    return {reinterpret_cast<const char *>(u->bytes), u->size};
}
// The stored bytes as they are, whatever the encoding and item type.
inline std::string_view rawBytes(IoObject *s) {
    UArray *u = UA(s);
    return {reinterpret_cast<const char *>(u->bytes), u->size};
}
inline double NUM(IoObject *n) { return n->object->data.d; }
inline std::string_view symbolText(IoObject *s) { return sv(s); }

enum StopStatus : int32_t { STOP_NORMAL = 0, STOP_BREAK = 1, STOP_CONTINUE = 2, STOP_RETURN = 3, STOP_EOL = 4 };

// The Io exception in flight: a VM-private type, outside std::exception.
struct IoRaise {
    IoObject *exception;
};

// One activation of a method or block, for error reports.
struct Frame {
    IoObject *target;
    IoObject *message;
    IoObject *locals;
    IoObject *sender;   // the caller's locals
    IoObject *context;  // where the block was found
    IoObject *block;
    IoObject *call;     // its Call, once made
};

struct TagSet {
    IoTag *object, *number, *sequence, *list, *map, *block, *message, *cfunction, *call, *locals, *file, *date,
        *directory;
};

// Collector settings scripts read and set (Collector); the collector sizes
// itself and keeps them for scripts.
struct CollectorTuning {
    double allocatedStep = double(1.1f);
    double allocsPerSweep = 10000;
    double marksPerAlloc = 2;
    double maxAllocatedBytes = 0;
    bool debug = false;
};

// Slot tables of the small capacities most objects and activations have,
// carved from slabs and reused through a free list per capacity.
struct TablePool {
    static constexpr uint32_t kClasses = 2;  // capacities 4 and 8
    void *free[kClasses] = {};
    char *cursor[kClasses] = {}, *end[kClasses] = {};
    std::vector<void *> slabs;
};

struct Vm : IoState {
    TagSet tags{};
    // core protos beyond the public record
    IoObject *numberProto = nullptr, *sequenceProto = nullptr, *listProto = nullptr, *mapProto = nullptr,
             *blockProto = nullptr, *messageProto = nullptr, *cfunctionProto = nullptr, *callProto = nullptr,
             *exceptionProto = nullptr, *errorProto = nullptr, *fileProto = nullptr, *dateProto = nullptr,
             *directoryProto = nullptr, *systemProto = nullptr, *protos = nullptr, *addons = nullptr, *operatorTable = nullptr;
    // common symbols
    struct Syms {
        IoObject *type, *self, *call, *forward, *semicolon, *setSlot, *setSlotWithType, *updateSlot, *newSlot,
            *init, *asString, *error, *caughtMessage, *nil, *compare, *return_, *lt, *message, *stackLines,
            *activate, *thisContext, *doString, *getSlot, *sender, *evalArgAt, *doFile;
    } sym{};

    // collector
    std::vector<Cell *> chunks;    // of kChunkCells cells; a free cell has no prev
    size_t oldChunks = 0;          // the first chunks: old objects only, never swept
    Cell *freeCells = nullptr;
    size_t liveObjects = 0;
    size_t oldObjects = 0;
    size_t allocsSinceCollect = 0;
    size_t collectThreshold = 10000;
    uint32_t epoch = 1;
    bool stress = false;
    size_t maxHeap = 0;    // IO_MAX_HEAP in bytes of object cells, 0: no cap
    size_t heapLimit = 0;  // where allocation raises; 0 until the state is ready
    bool collecting = false;
    double collectSeconds = 0;         // time spent collecting
    CollectorTuning gcTuning;
    std::unordered_set<IoObject *> weakLinks;  // cleared when their target is freed
    std::vector<IoObject *> markStack;
    std::vector<IoObject *> oldTraced;  // old objects traced at every collection
    TablePool tablePool;
    LookupCache initLookup{}, queueLookup{};  // Object clone's lookup of init; the coroutines' queue

    // roots held by running native code and the evaluator
    std::vector<IoObject *> retained;
    std::vector<Frame> frames;
    std::unordered_map<void *, IoObject *> registeredProtos;
    // Tags the VM frees with the state: its own, and every tag it has seen
    // on an object.
    std::unordered_set<IoTag *> ownedTags;
    IoObject *inFlight = nullptr;       // exception being raised
    IoObject *uncaught = nullptr;       // left by the last top-level call
    IoObject *currentMessage = nullptr; // message whose native method is running
    IoObject *cachedNums[kSharedNumMax - kSharedNumMin + 1] = {};  // made on first use

    // Block and CFunction setProfilerOn: activations add their processor
    // time to the activated object's profilerTime.
    bool profileBlocks = false, profileNatives = false;
    uint32_t profileRun = 0;  // changes with every Profiler reset
    // While natives are timed, the data of those whose work the evaluator
    // does itself, as it was: their shortcuts are put away (block.cpp).
    std::unique_ptr<std::vector<CFuncData>> nativeShortcuts;

    // symbols, weak: swept symbols leave the table
    SymbolTable symbolTable{symbolText};

    // stack limit for deep recursion; while a budget runs, every check takes
    // the slow path, which counts and checks the real limit
    char *stackLimit = nullptr;
    char *realStackLimit = nullptr;
    struct Budget {
        bool active = false, exhausted = false;
        double messagesLeft = 0;  // 0: no limit
        double deadline = 0;      // steady seconds; 0: no limit
    } budget;
    int32_t doDepth = 0;
    uint64_t messageEpoch = 1;  // changes whenever a message already made changes
    CoroSystem *coro = nullptr;  // coroutines (coroutine.cpp)
    size_t frameBase = 0;        // frames below belong to the code around the running try
};

inline Vm *VM(IoState *s) { return static_cast<Vm *>(s); }
inline Vm *vmOf(IoObject *o) { return static_cast<Vm *>(static_cast<IoState *>(o->object->tag->state)); }
// Call when a message's name, arguments, next or cached value changes:
// chains compiled from it are dropped.
inline void messageChanged(IoObject *m) { vmOf(m)->messageEpoch++; }

// ---- collector (collector.cpp) --------------------------------------------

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

// ---- how native code stays safe under re-entrant scripts ---------------------
//
// Any evaluation (argAt, send, sendWith, callBlock, asString, compareObjects,
// equalObjects...) may run script code that collects garbage, mutates the
// receiver or the arguments, or replaces the slots and messages in use. So a
// native method:
//  1. roots every object it holds across an evaluation unless that object is
//     its receiver or an argument it got from argAt (both already rooted):
//     `retain` keeps an object until the native returns; inside a loop, open a
//     RetainScope before it and `reset()` it at each step, so memory stays
//     bounded by one step's temporaries. forEachItem does this for lists.
//  2. holds no pointer, reference, iterator or view into the data of its
//     receiver or arguments (LIST(), UA(), slot tables, Msg args) across an
//     evaluation: evaluate the arguments first, or re-read the data and
//     re-check sizes and bounds afterwards.
//  3. sorts through sortObjects, which stays memory-safe under a comparator
//     that is inconsistent or mutates the list.
//  4. calls checkStack(vm) on every recursive path (parser, printers, walkers
//     over messages, lists and maps, natives that recurse), so depth raises
//     "Stack overflow" instead of exhausting the C stack.
//  5. checks sizes before allocating (guardSize) and ends loops whose step no
//     longer changes the counter.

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

// ---- slots and objects (object.cpp) ---------------------------------------

// Changes whenever an object used as a proto gains or loses a slot or changes
// its protos, and at every collection (freed objects' addresses come back):
// lookups cached under an older value are redone.
inline std::atomic<uint64_t> protoShapes{1};
inline void usedAsProto(IoObject *p) { D(p)->markerCount |= kUsedAsProto; }
inline void shapeChanged(IoObject *o) {
    D(o)->markerCount &= ~kPlainNumber;
    if (D(o)->markerCount & kUsedAsProto) protoShapes.fetch_add(1, std::memory_order_relaxed);
}
// The protos array in an object's cell, used while it has one proto.
inline IoObject **inlineProtos(IoObject *o) { return reinterpret_cast<Cell *>(o)->inlineProtos; }
// The one proto of an object that has none yet, kept in its cell; proto is
// marked used as one already.
inline void setFreshUsedProto(IoObject *o, IoObject *proto) {
    IoObject **inl = inlineProtos(o);
    inl[0] = proto;
    inl[1] = nullptr;
    D(o)->protos = inl;
}
// The same for any proto.
inline void setFreshProto(IoObject *o, IoObject *proto) {
    setFreshUsedProto(o, proto);
    if (!(D(proto)->markerCount & kUsedAsProto)) usedAsProto(proto);
}

// Keys hash by the marker's first hash value.
inline uint32_t slotHash(IoObject *key) { return key->hash1; }
// Where an own slot's value is kept, or null; storing there updates the slot
// as slotSet would.
inline IoObject **slotRef(IoObject *o, IoObject *key) {
    PHash *h = D(o)->slots;
    if (!h) return nullptr;
    uint32_t mask = h->capacity - 1;
    for (uint32_t i = slotHash(key) & mask;; i = (i + 1) & mask) {
        Slot &s = h->entries[i];
        if (s.key == key) return &s.value;
        if (!s.key) return nullptr;
    }
}
// Own slot or null.
inline IoObject *slotGet(IoObject *o, IoObject *key) {
    IoObject **v = slotRef(o, key);
    return v ? *v : nullptr;
}
// What ic answers for its key on a receiver without the slot whose one proto
// is proto: null unless it was filled for that proto and no proto changed since.
inline IoObject *cacheFind(const LookupCache *ic, IoObject *proto, uint64_t shapes, IoObject *&context) {
    if (!ic || ic->proto != proto || ic->shapes != shapes) return nullptr;
    context = ic->holder;
    return *ic->value;
}
// The cache of a lookup for key that found it in holder.
inline LookupCache cacheOf(IoObject *proto, IoObject *holder, IoObject *key, uint64_t shapes) {
    IoObject **value = slotRef(holder, key);
    return value ? LookupCache{proto, holder, value, shapes} : LookupCache{};
}
// A new slot, or any: slotSet past the update of a slot o has.
void slotAdd(IoObject *o, IoObject *key, IoObject *value);
inline void slotSet(IoObject *o, IoObject *key, IoObject *value) {
    if (IoObject **v = slotRef(o, key)) {
        *v = value;
        writeBarrier(o);  // after the store: a tail call where slotSet ends a function
        return;
    }
    slotAdd(o, key, value);
}

// ---- slot tables: the parts activations run inline (object.cpp has the rest)

// The header, its entries, then each entry's insertion number and the next
// number, in one block. Lookups read only the entries.
constexpr size_t tableBytes(uint32_t capacity) {
    return sizeof(PHash) + capacity * sizeof(Slot) + (capacity + 1) * sizeof(uint32_t);
}

// A freed table of the class off its free list, or null.
inline void *takeFree(TablePool &p, int cls, size_t bytes) {
    void *t = p.free[cls];
    if (!t) return nullptr;
    p.free[cls] = *static_cast<void **>(t);
#ifdef IO_ASAN
    ASAN_UNPOISON_MEMORY_REGION(t, bytes);
#else
    (void)bytes;
#endif
    return t;
}

inline PHash *initTable(void *mem, uint32_t capacity) {
    PHash *h = static_cast<PHash *>(mem);
    h->capacity = capacity;
    h->entries = reinterpret_cast<Slot *>(h + 1);
    return h;
}

// A new table past the free list of the smallest class (object.cpp).
PHash *newTableSlow(Vm *vm, uint32_t capacity);
// An empty table; the pool's smallest from its free list without a call.
inline PHash *newTable(Vm *vm, uint32_t capacity) {
    void *mem = capacity == 4 ? takeFree(vm->tablePool, 0, tableBytes(4)) : nullptr;
    if (!mem) return newTableSlow(vm, capacity);
    std::memset(mem, 0, tableBytes(4));
    return initTable(mem, 4);
}

// Whether n keys overfill a table of this capacity. Small tables (locals,
// most objects) fill to 3/4; bigger ones, the protos and scopes most sends
// search, to 1/2, which keeps probes short.
inline bool full(uint32_t n, uint32_t capacity) { return capacity <= 8 ? n * 4 > capacity * 3 : n * 2 > capacity; }

inline uint32_t *orders(PHash *h) { return reinterpret_cast<uint32_t *>(h->entries + h->capacity); }

inline void rawInsert(PHash *h, IoObject *key, IoObject *value, uint32_t order) {
    uint32_t mask = h->capacity - 1;
    for (uint32_t i = slotHash(key) & mask;; i = (i + 1) & mask) {
        Slot &s = h->entries[i];
        if (!s.key) {
            s.key = key;
            s.value = value;
            orders(h)[i] = order;
            h->count++;
            return;
        }
        if (s.key == key) {
            s.value = value;
            return;
        }
    }
}

// The first slot of o, which has none, in a table as big as n slotSets of
// distinct new keys would leave it: they will not grow it.
inline void startSlots(IoObject *o, uint32_t n, IoObject *key, IoObject *value) {
    writeBarrier(o);
    uint32_t capacity = 4;
    while (full(n, capacity)) capacity *= 2;
    PHash *h = D(o)->slots = newTable(vmOf(o), capacity);
    // the first key of an empty table sits where it hashes
    h->entries[slotHash(key) & (capacity - 1)] = Slot{key, value};
    h->count = 1;
    orders(h)[capacity] = 1;
    shapeChanged(o);
}

// A slot of a key o lacks, into a table startSlots sized for it, of an
// object no script has seen yet: no growth, no barrier, no shape change.
inline void addNewSlot(IoObject *o, IoObject *key, IoObject *value) {
    PHash *h = D(o)->slots;
    rawInsert(h, key, value, orders(h)[h->capacity]++);
}

bool slotRemove(IoObject *o, IoObject *sym);
IoObject *lookup(IoObject *o, IoObject *sym, IoObject **context = nullptr);
// lookup() for native code that asks for one name often, through its own cache.
IoObject *lookupCached(LookupCache &ic, IoObject *o, IoObject *key);
void setProtos(IoObject *o, std::initializer_list<IoObject *> ps);
void freeProtos(IoObject *o);
void freeSlots(IoObject *o);
void freeTable(Vm *vm, PHash *h);
// The slot table and protos array of an object a collection is freeing: the
// collection has changed protoShapes already, and the cell is wiped when it
// is used again. Most garbage (numbers, plain clones) has neither.
inline void freeDeadBody(Vm *vm, IoObject *o) {
    IoObjectData *d = D(o);
    if (d->slots) freeTable(vm, d->slots);
    if (d->protos && d->protos != inlineProtos(o)) std::free(d->protos);
}
void freeTablePool(Vm *vm);  // once no object has a table
void appendProto(IoObject *o, IoObject *p);
size_t protoCount(IoObject *o);
IoObject *newObject(Vm *vm, IoObject *proto);           // plain clone without init
IoObject *cloneObject(IoObject *proto);                 // through the tag, without init
IoTag *newTag(Vm *vm, const char *name, void *(*clone)(void *), void (*free)(void *), void (*mark)(void *));
std::string typeName(IoObject *o);                      // the `type` slot, or the tag name
IoObject *addMethod(IoObject *o, const char *name, Fn f);
struct MethodEntry {
    const char *name;
    Fn f;
};
void addMethods(IoObject *o, std::initializer_list<MethodEntry> methods);
bool isKindOf(IoObject *o, IoObject *proto);
void initObject(Vm *vm);

// ---- symbols and sequences (sequence.cpp) -----------------------------------

IoObject *symbol(Vm *vm, std::string_view s);
IoObject *newSeq(Vm *vm, std::string_view s, bool immutable = false);
IoObject *toSymbol(Vm *vm, IoObject *seq);
UArray *newUArray(std::string_view s);
void setText(UArray *u, std::string_view utf8);  // stored as a literal of that text would be
void uaFree(UArray *u);
void uaAppend(UArray *u, const void *bytes, size_t n);
void uaResize(UArray *u, size_t n);
inline bool isSeq(Vm *vm, IoObject *o) { return tagOf(o) == vm->tags.sequence; }
void initSequence(Vm *vm);

// ---- numbers (number.cpp) ----------------------------------------------------

inline IoObject *boolean(Vm *vm, bool b) { return b ? vm->ioTrue : vm->ioFalse; }

// A Number no other shares.
IoObject *newNumber(Vm *vm, double d);
// Where the shared Number of value d is kept; null for values not shared.
inline IoObject **sharedNumberSlot(Vm *vm, double d) {
    if (d >= kSharedNumMin && d <= kSharedNumMax && d == double(int(d))) return &vm->cachedNums[int(d) - kSharedNumMin];
    return nullptr;
}
// The Number d: the shared one for small integers. A zero result is always
// the shared +0: there is no negative zero.
inline IoObject *num(Vm *vm, double d) {
    IoObject **shared = sharedNumberSlot(vm, d);
    if (!shared) return newNumber(vm, d);
    return *shared ? *shared : (*shared = newNumber(vm, d));
}
// The shared Number num(d) answers, when it has made one.
inline IoObject *sharedNumber(Vm *vm, double d) {
    IoObject **shared = sharedNumberSlot(vm, d);
    return shared ? *shared : nullptr;
}
// Number's operator op (a CFuncData numberOp) sent to the Number self: its
// argument evaluated, the result, or the native's argument error.
IoObject *sendNumberOp(Vm *vm, int op, IoObject *self, IoObject *locals, IoObject *m);
// Number's operator op, sent in m, on a and the evaluated arg: the result,
// or the native's argument error.
IoObject *numberResult(Vm *vm, int op, double a, IoObject *arg, IoObject *m);
// Number's own operators, as CFuncData numberOp: arithmetic, then comparison.
enum NumberOp { kAdd = 1, kSub, kMul, kDiv, kMod, kEq, kNe, kLt, kGt, kLe, kGe };
inline bool isArithmetic(int op) { return op >= kAdd && op <= kMod; }
// C's fmod: the result has the sign of the dividend (-7 % 3 is -1).
double modulo(double a, double b);
// Number's arithmetic operator op on two values; false when op compares.
inline bool arithmetic(int op, double a, double b, double &out) {
    switch (op) {
    case kAdd: out = a + b; return true;
    case kSub: out = a - b; return true;
    case kMul: out = a * b; return true;
    case kDiv: out = a / b; return true;
    case kMod: out = modulo(a, b); return true;
    default: return false;
    }
}
// Number's operator op on two Numbers' values (IEEE: NaN is unordered).
inline IoObject *numberOpValues(Vm *vm, int op, double a, double b) {
    if (double d; arithmetic(op, a, b, d)) return num(vm, d);
    switch (op) {
    case kEq: return boolean(vm, a == b);
    case kNe: return boolean(vm, !(a == b));
    case kLt: return boolean(vm, a < b);
    case kGt: return boolean(vm, a > b);
    case kLe: return boolean(vm, a <= b);
    default: return boolean(vm, a >= b);
    }
}
std::string formatNumber(double d);
inline bool isNum(Vm *vm, IoObject *o) { return tagOf(o) == vm->tags.number; }
void initNumber(Vm *vm);

// ---- lists and maps (list.cpp, map.cpp) ----------------------------------------

IoObject *newList(Vm *vm);
IoObject *newList(Vm *vm, const std::vector<IoObject *> &items);
inline bool isList(Vm *vm, IoObject *o) { return tagOf(o) == vm->tags.list; }
void initList(Vm *vm);
IoObject *newMap(Vm *vm);
void mapPut(IoObject *map, IoObject *key, IoObject *value);
void initMap(Vm *vm);

// Calls f(o) for every object the collector knows in the chunks from
// `first` on (a collection sweeps only the young ones); f must not
// allocate, and may free only o.
template <class F>
void forEachLiveObject(Vm *vm, F &&f, size_t first = 0) {
    for (auto chunk = vm->chunks.begin() + long(first); chunk != vm->chunks.end(); ++chunk)
        for (Cell *c = *chunk, *end = c + kChunkCells; c != end; c++)
            if (c->marker.prev) f(&c->marker);
}
// The live objects keep(o) accepts, as a List; keep must not allocate.
template <class F>
IoObject *liveObjectsWhere(Vm *vm, F &&keep) {
    IoObject *l = newList(vm);  // made first: gathering allocates nothing
    forEachLiveObject(vm, [&](IoObject *o) {
        if (keep(o)) LIST(l)->push_back(o);
    });
    return l;
}

// ---- messages, parsing (message.cpp, lexer.cpp, parser.cpp) --------------------

IoObject *newMessage(Vm *vm, IoObject *name, IoObject *label, int line);
IoObject *parse(Vm *vm, std::string_view source, std::string_view label);  // raises on syntax errors
std::string messageCode(IoObject *m);
void initOperatorTable(Vm *vm);
void initMessage(Vm *vm);

// ---- evaluator (eval.cpp) -----------------------------------------------------

IoObject *evalChain(Vm *vm, IoObject *m, IoObject *locals, IoObject *target);
IoObject *perform(Vm *vm, IoObject *target, IoObject *locals, IoObject *m);
IoObject *activate(Vm *vm, IoObject *value, IoObject *target, IoObject *locals, IoObject *m, IoObject *context);
IoObject *argAt(Vm *vm, IoObject *m, IoObject *locals, int i);  // evaluated, nil past the end
// What Object's if answers: its condition, argument 0, chooses argument 1 or 2.
IoObject *ifValue(Vm *vm, IoObject *locals, IoObject *m);
// Runs while(cond, body), sent in m, on compiled chains with their lookups
// done once: true when the loop ended, its value in result; false when the
// caller must go on the usual way, from the next step when stepDone (result
// is that step's body value) or else from this step's condition.
bool whileCompiled(Vm *vm, IoObject *m, IoObject *locals, IoObject *&result, bool &stepDone);
IoObject *send(Vm *vm, IoObject *target, IoObject *sym);          // message without arguments
IoObject *sendWith(Vm *vm, IoObject *target, IoObject *sym, std::initializer_list<IoObject *> args);
IoObject *callBlock(Vm *vm, IoObject *block, std::initializer_list<IoObject *> args);
IoObject *literalMessage(Vm *vm, IoObject *value);
[[gnu::cold, gnu::noinline]] void stackOrBudget(Vm *vm, char *probe);
// Whether probe is inside the coroutine stack running on this thread, above
// its limit (coroutine.cpp): another Vm's coroutine may have called this one.
bool onCoroutineStack(const char *probe);
// Raises "Stack overflow" when the C stack runs low, and ends a run whose
// budget (Sandbox limits) is spent.
inline void checkStack(Vm *vm) {
    char probe;
    if (&probe < vm->stackLimit) [[unlikely]] stackOrBudget(vm, &probe);
}
// receivedSignal is set by signal handlers and watchdogs; every message of
// a chain and every loop step poll it and raise "Interrupted" at m.
[[noreturn, gnu::noinline, gnu::cold]] void interrupted(Vm *vm, IoObject *m);
inline void pollInterrupt(Vm *vm, IoObject *m) {
    if (__atomic_load_n(&vm->receivedSignal, __ATOMIC_RELAXED) != 0) [[unlikely]] interrupted(vm, m);
}
// Runs a chain statement by statement: a stop status ends only its statement.
IoObject *evalStatements(Vm *vm, IoObject *m, IoObject *locals);
// The Call of the running activation whose locals these are, made if needed;
// null when none is running.
IoObject *callOfLocals(Vm *vm, IoObject *locals);
// The status object (Normal, Break, ...) of a stop status, and back.
IoObject *statusObject(Vm *vm, int32_t status);
int32_t statusOf(Vm *vm, IoObject *o);
[[noreturn]] void raiseNotFound(Vm *vm, IoObject *target, IoObject *locals, IoObject *m);
void initEval(Vm *vm);

// ---- blocks and calls (block.cpp, call.cpp) ----------------------------------------

IoObject *newBlock(Vm *vm, IoObject *body, std::vector<IoObject *> argNames, IoObject *scope);
IoObject *newCFunction(Vm *vm, Fn f, IoObject *name = nullptr, IoObject *owner = nullptr);
IoObject *newCall(Vm *vm, IoObject *sender, IoObject *message, IoObject *target, IoObject *slotContext, IoObject *activated);
void initBlock(Vm *vm);
void initCall(Vm *vm);

// ---- errors (exception.cpp) ----------------------------------------------------

[[noreturn]] void raise(Vm *vm, IoObject *m, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void vraise(Vm *vm, IoObject *m, const char *fmt, va_list ap);
// frame: the failing message alone, as a native reports it
[[noreturn]] void raiseException(Vm *vm, IoObject *exception, IoObject *m, const std::string &frame);
[[noreturn]] void raiseText(Vm *vm, IoObject *m, const std::string &text, const std::string &frame);
[[noreturn]] void raiseAt(Vm *vm, const std::string &text, const std::string &frame, std::string_view label, int line);
std::string errorReport(Vm *vm, IoObject *exception);
void initException(Vm *vm);

// ---- the rest of the core -----------------------------------------------------

void initSystem(Vm *vm);
std::string workingDirectory();
// System launchScript and launchPath for the file run as the program.
void setLaunchScript(Vm *vm, const std::string &path);
void initStopStatus(Vm *vm);
void initCollector(Vm *vm);
void initImporter(Vm *vm);
void initSandbox(Vm *vm);
void initFile(Vm *vm);
void initDate(Vm *vm);
void initCoroutine(Vm *vm);   // coroutine.cpp
void markCoroutines(Vm *vm);
void freeCoroutines(Vm *vm);
// try: answers the exception that ended the code, else nil.
IoObject *runTry(Vm *vm, IoObject *locals, IoObject *m);
// The parts of the library written in Io (lib/*.io), run in name order.
struct IoSource {
    const char *name;
    const char *code;
};
extern const IoSource kIoLibrary[];
extern const size_t kIoLibraryCount;
void initIoLibrary(Vm *vm);
void printText(Vm *vm, std::string_view text);
IoObject *doString(Vm *vm, std::string_view source, std::string_view label, IoObject *context);
// Runs a file's code in context; topLevel marks the script the host or io runs.
IoObject *doFile(Vm *vm, const std::string &path, IoObject *context, IoObject *m, bool topLevel = false);
// Runs source as the host does: an uncaught exception is reported and gives nil.
IoObject *runProgram(Vm *vm, std::string_view source, std::string_view label);

// ---- helpers for native methods -----------------------------------------------

inline IoObject *nil(Vm *vm) { return vm->ioNil; }
// Whether an object other than nil, false and true is true: all are but a
// future's proxy, which stands for its value (coroutine.cpp).
[[gnu::noinline]] bool otherTruthy(Vm *vm, IoObject *o);
inline bool truthy(Vm *vm, IoObject *o) {
    if (o == vm->ioTrue) return true;
    return o != vm->ioNil && o != vm->ioFalse && otherTruthy(vm, o);
}
inline std::string_view nameOf(IoObject *m) { return sv(MSG(m)->name); }
inline int argCount(IoObject *m) { return int(MSG(m)->args.size()); }

// After a loop body: consumes continue, and break, whose value becomes
// `result`; true when the loop ends (break, or a return passing through).
inline bool loopEnds(Vm *vm, IoObject *&result) {
    checkStack(vm);  // a body of literals evaluates nothing that checks
    pollInterrupt(vm, vm->currentMessage);
    switch (vm->stopStatus) {
    case STOP_BREAK:
        result = static_cast<IoObject *>(vm->returnValue);
        vm->stopStatus = STOP_NORMAL;
        return true;
    case STOP_CONTINUE:
        vm->stopStatus = STOP_NORMAL;
        return false;
    default:
        return vm->stopStatus == STOP_RETURN;
    }
}

// Calls f(i, item) for each item of list l by index. The size is re-read at
// every step, since f may grow or shrink the list; the item stays rooted while
// f runs and each step's temporaries are dropped. f returns true to stop.
template <class F>
void forEachItem(Vm *vm, IoObject *l, F &&f) {
    RetainScope rs(vm);
    for (size_t i = 0; i < LIST(l)->size(); i++) {
        rs.reset();
        IoObject *x = retain(vm, (*LIST(l))[i]);
        if (f(i, x)) break;
    }
}

// Sorts items in place by less(a, b). Memory-safe whatever less answers or
// changes: the items stay rooted and indexes never leave the array.
void sortObjects(Vm *vm, std::vector<IoObject *> &items, const std::function<bool(IoObject *, IoObject *)> &less);

// Argument i evaluated and checked; raise the usual argument error otherwise.
double argNum(Vm *vm, IoObject *m, IoObject *locals, int i);
IoObject *argSeq(Vm *vm, IoObject *m, IoObject *locals, int i);
IoObject *argList(Vm *vm, IoObject *m, IoObject *locals, int i);
IoObject *argMessage(Vm *vm, IoObject *m, IoObject *locals, int i);
IoObject *argSym(Vm *vm, IoObject *m, IoObject *locals, int i);  // a Sequence, as a symbol
// Argument i of m when it is a literal name, as in `x := 1`; else null.
inline IoObject *literalNameArg(IoObject *m, size_t i) {
    const std::vector<IoObject *> &args = MSG(m)->args;
    if (i >= args.size()) return nullptr;
    Msg *a = MSG(args[i]);
    return !a->next && a->cached && hasFlag(a->cached, IOOBJECT_ISSYMBOL) ? a->cached : nullptr;
}
// A slot, and the object that has it.
struct SlotPlace {
    IoObject *owner;
    IoObject **slot;
};
// Where updateSlot of name on target stores: target's own slot, else, for
// locals, that of the object they stand for, and so on; a null slot, and the
// last object asked, when none has it.
inline SlotPlace updatedSlot(IoObject *target, IoObject *name) {
    while (true) {
        if (IoObject **p = slotRef(target, name)) return {target, p};
        if (!hasFlag(target, IOOBJECT_ISLOCALS)) return {target, nullptr};
        target = static_cast<IoObject *>(dataPtr(target));
    }
}
// updateSlot once target lacks the slot (object.cpp).
IoObject *updateSlotSlow(Vm *vm, IoObject *target, IoObject *name, IoObject *v, IoObject *m);
// What updateSlot does once its arguments ran: v into the slot that name
// already has on target (or on what its locals stand for); raises at m if none.
inline IoObject *updateSlot(Vm *vm, IoObject *target, IoObject *name, IoObject *v, IoObject *m) {
    if (IoObject **slot = slotRef(target, name)) {
        writeBarrier(target);
        return *slot = v;
    }
    return updateSlotSlow(vm, target, name, v, m);
}
[[noreturn]] void argTypeError(Vm *vm, IoObject *m, int i, const char *expected, IoObject *got);
// Text of `asString` sent to o.
std::string asString(Vm *vm, IoObject *o);
// Value of o compared with p through `compare` (numbers and sequences directly).
int compareObjects(Vm *vm, IoObject *a, IoObject *b);
bool equalObjects(Vm *vm, IoObject *a, IoObject *b);

// Native method F of a proto whose receivers must carry tag T: any other
// receiver (an object that merely inherits from the proto) raises.
template <Fn F, IoTag *TagSet::*T>
IoObject *typed(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoTag *want = vm->tags.*T;
    if (tagOf(self) != want)
        raise(vm, m, "CFunction defined for type %s but called on type %s", want->name, tagOf(self)->name);
    return F(self, locals, m);
}

}  // namespace iovm
