// The records and the state: object bodies, the data of the core protos, Vm.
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

namespace iovm {
struct Vm;
}

struct UArray {
    uint8_t *bytes;      // always NUL-terminated at bytes[size]
    size_t size;         // in bytes
    size_t capacity;     // allocated bytes, excluding the terminator
    CTYPE itemType : 8;  // a byte each: small texts' arrays fit a smaller malloc block
    CENCODING encoding : 8;
    bool immutable;
    std::string *text;   // UTF-8 form of ucs2/ucs4 text, made on request
    iovm::Vm *owner;     // whose heap counts the storage (a Sequence's); null for temporaries
};
static_assert(sizeof(UArray) <= 48, "a short text's array and bytes fit 64 bytes");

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
constexpr size_t kStoragePace = size_t(1) << 20;  // bytes of storage made between collections at least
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
    IoObject *numberFn = nullptr;  // the value found, when it is one of Number's operators
    int numberOp = 0;              // that operator's NumberOp
};

// A chain compiled for the evaluator's fast path (fastpath.cpp).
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

// The work of a native that the evaluator does itself, without the native's
// activation; each method table declares its natives' kinds (MethodEntry).
// Those a send runs come first (sentIntrinsic).
enum class Intrinsic : uint8_t {
    None,
    Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Gt, Le, Ge,  // Number's operators, as NumberOp numbers them
    BlockCall,   // Block's call: activates the block
    If,          // Object's if
    SetSlot,     // Object's setSlot and updateSlot: the native's activation assigns a literal name
    UpdateSlot,
    Parens,      // Object's "", which answers its argument: compiled chains run it
};
// Whether a send of the native runs its intrinsic instead.
inline bool sentIntrinsic(Intrinsic k) { return uint8_t(k) - 1u < uint8_t(Intrinsic::SetSlot) - 1u; }

struct CFuncData {
    Fn f;
    IoObject *uniqueName;  // symbol or null
    IoObject *typeName;    // symbol or null: methods any object accepts
    double profilerTime = 0;  // processor seconds while profiling was on
    Intrinsic intrinsic = Intrinsic::None;
    IoTag *receiverTag = nullptr;  // from IoObject_addMethod_: the only tag its receivers may carry
};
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

// A table of symbols from a list of X(field, text): a field for each, and
// each(f), which calls f(field, text) for every one, to fill and mark them.
#define IO_SYMBOL_FIELD(field, text) IoObject *field = nullptr;
#define IO_SYMBOL_EACH(field, text) f(field, text);
#define IO_SYMBOL_TABLE(LIST)      \
    LIST(IO_SYMBOL_FIELD)          \
    template <class F>             \
    void each(F &&f) {             \
        LIST(IO_SYMBOL_EACH)       \
    }

// The symbols the VM's own code names.
#define IO_VM_SYMBOLS(X)                                                                                      \
    X(activate, "activate") X(asString, "asString") X(call, "call") X(caughtMessage, "caughtMessage")       \
    X(compare, "compare") X(doFile, "doFile") X(doString, "doString") X(error, "error") X(forward, "forward") \
    X(getSlot, "getSlot") X(init, "init") X(message, "message") X(nil, "nil") X(return_, "return")          \
    X(self, "self") X(semicolon, ";") X(setSlot, "setSlot") X(setSlotWithType, "setSlotWithType")           \
    X(thisContext, "thisContext") X(type, "type") X(updateSlot, "updateSlot")

struct TagSet {
    IoTag *object, *number, *sequence, *list, *map, *block, *message, *cfunction, *call, *locals, *file, *date,
        *directory;
};

// The settings of Collector's tuning slots. Scripts set them and read them
// back, and that is all: they steer nothing. The collector paces itself by
// the young objects that survive (heap.cpp), a sweep prints nothing whatever
// debug says, and maxAllocatedBytes stays 0, since the pool counts no bytes.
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
    // The slot key of an exception's stack lines: no symbol, so no name reaches
    // it, and slotsInOrder leaves it out.
    IoObject *traceKey = nullptr;
    // common symbols
    struct Syms {
        IO_SYMBOL_TABLE(IO_VM_SYMBOLS)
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
    size_t maxHeap = 0;    // IO_MAX_HEAP in bytes of cells and storage, 0: no cap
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
    CoroSystem *coro = nullptr;  // coroutines (fiber.cpp)
    size_t frameBase = 0;        // frames below belong to the code around the running try
    // Storage outside the cells: Sequences' arrays, counted as they change;
    // Lists' and Maps' arrays, counted at each collection and, between
    // collections, where their natives grow them.
    size_t sequenceBytes = 0;
    size_t containerBytes = 0;
    size_t storageSinceCollect = 0;       // bytes of storage made since the last collection
    size_t storagePace = kStoragePace;     // that many bring the next collection forward
};

inline Vm *VM(IoState *s) { return static_cast<Vm *>(s); }
inline Vm *vmOf(IoObject *o) { return static_cast<Vm *>(static_cast<IoState *>(o->object->tag->state)); }
// Call when a message's name, arguments, next or cached value changes:
// chains compiled from it are dropped.
inline void messageChanged(IoObject *m) { vmOf(m)->messageEpoch++; }

}  // namespace iovm
