// The object model: slots, protos and lookup, symbols, Numbers, Lists, Maps,
// Messages, Blocks and errors, as the engine and natives use them.
#pragma once

#include "heap.hpp"

#include <cstdarg>
#include <initializer_list>
#include <string>
#include <string_view>

namespace iovm {

// ---- slots and objects (slots.cpp) ----------------------------------------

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

// ---- slot tables: the parts activations run inline (slots.cpp has the rest)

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

// A new table past the free list of the smallest class (slots.cpp).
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
// A core type's proto: an object of tag whose proto is Object and whose data is data.
IoObject *newProto(Vm *vm, IoTag *tag, void *data = nullptr);
IoObject *cloneObject(IoObject *proto);                 // through the tag, without init
IoTag *newTag(Vm *vm, const char *name, void *(*clone)(void *), void (*free)(void *), void (*mark)(void *));
// A tag's clone function for objects whose data is a Data: the clone of
// proto holds a copy of proto's data (a new Data when it has none).
template <class Data>
void *cloneWithData(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    IoObject *o = allocObject(vmOf(proto), tagOf(proto));
    setProtos(o, {proto});
    Data *d = static_cast<Data *>(dataPtr(proto));
    setDataPtr(o, new Data(d ? *d : Data{}));
    return o;
}
// The matching free function.
template <class Data>
void freeData(void *p) {
    delete static_cast<Data *>(dataPtr(static_cast<IoObject *>(p)));
}
std::string typeName(IoObject *o);                      // the `type` slot, or the tag name
IoObject *addMethod(IoObject *o, const char *name, Fn f);
struct MethodEntry {
    const char *name;
    Fn f;
    Intrinsic intrinsic = Intrinsic::None;
};
void addMethods(IoObject *o, std::initializer_list<MethodEntry> methods);
// addMethods, with natives that raise unless their receiver has o's tag
void addMethodsOfKind(IoObject *o, std::initializer_list<MethodEntry> methods);
bool isKindOf(IoObject *o, IoObject *proto);
// A copy of o's slots in the order they were added.
std::vector<Slot> slotsInOrder(IoObject *o);

// ---- symbols and sequences (text.cpp) ---------------------------------------

IoObject *symbol(Vm *vm, std::string_view s);
// symbol() of the text a followed by b; long texts' bytes are copied once.
IoObject *joinedSymbol(Vm *vm, std::string_view a, std::string_view b);
IoObject *newSeq(Vm *vm, std::string_view s, bool immutable = false);
IoObject *toSymbol(Vm *vm, IoObject *seq);
UArray *newUArray(std::string_view s);
void setText(UArray *u, std::string_view utf8);  // stored as a literal of that text would be
void uaFree(UArray *u);
// Counts u, now a Sequence's storage, in vm's heap; may raise past IO_MAX_HEAP.
void ownStorage(Vm *vm, UArray *u);
void uaAppend(UArray *u, const void *bytes, size_t n);
void uaResize(UArray *u, size_t n);
inline bool isSeq(Vm *vm, IoObject *o) { return tagOf(o) == vm->tags.sequence; }

// ---- numbers (values.cpp) ----------------------------------------------------

inline IoObject *boolean(Vm *vm, bool b) { return b ? vm->ioTrue : vm->ioFalse; }

// A Number no other shares.
IoObject *newNumber(Vm *vm, double d);
IoTag *newNumberTag(Vm *vm);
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
// Number's operator op (a NumberOp) sent to the Number self: its
// argument evaluated, the result, or the native's argument error.
IoObject *sendNumberOp(Vm *vm, int op, IoObject *self, IoObject *locals, IoObject *m);
// Number's operator op, sent in m, on a and the evaluated arg: the result,
// or the native's argument error.
IoObject *numberResult(Vm *vm, int op, double a, IoObject *arg, IoObject *m);
// Number's own operators, numbered as their intrinsics: arithmetic, then
// comparison.
enum NumberOp { kAdd = 1, kSub, kMul, kDiv, kMod, kEq, kNe, kLt, kGt, kLe, kGe };
static_assert(int(Intrinsic::Add) == kAdd && int(Intrinsic::Ge) == kGe);
// The NumberOp of an intrinsic, else 0.
inline int numberOpOf(Intrinsic k) { return k >= Intrinsic::Add && k <= Intrinsic::Ge ? int(k) : 0; }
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

// ---- lists and maps (containers.cpp) -------------------------------------------

IoObject *newList(Vm *vm);
IoObject *newList(Vm *vm, const std::vector<IoObject *> &items);
inline bool isList(Vm *vm, IoObject *o) { return tagOf(o) == vm->tags.list; }
IoObject *newMap(Vm *vm);
IoTag *newListTag(Vm *vm);
IoTag *newMapTag(Vm *vm);
void mapPut(IoObject *map, IoObject *key, IoObject *value);
// The bytes of storage a List's or Map's arrays take, as the heap counts them.
inline size_t listStorage(const ListData *l) { return l->capacity() * sizeof(IoObject *); }
// A Map's index is about twice as big as its items, and grows with them.
inline size_t mapStorage(const MapData *d) { return d->items.capacity() * 3 * sizeof(d->items[0]); }
// Runs the native F of a List or Map, and counts what it grew the receiver's
// arrays by until the next collection counts them all.
template <Fn F, class Data, Data *(*Of)(IoObject *), size_t (*Storage)(const Data *)>
IoObject *countGrowth(IoObject *self, IoObject *locals, IoObject *m) {
    Data *d = Of(self);
    size_t before = d ? Storage(d) : 0;
    IoObject *r = F(self, locals, m);
    if ((d = Of(self)) && Storage(d) > before) {
        Vm *vm = vmOf(self);
        vm->containerBytes += Storage(d) - before;
        chargeStorage(vm, Storage(d) - before);
    }
    return r;
}

// ---- messages, parsing (values.cpp, lexer.cpp, parser.cpp) ---------------------

IoObject *newMessage(Vm *vm, IoObject *name, IoObject *label, int line);
IoTag *newMessageTag(Vm *vm);
IoObject *parse(Vm *vm, std::string_view source, std::string_view label);  // raises on syntax errors
std::string messageCode(IoObject *m);

// ---- blocks, natives and calls (block.cpp, values.cpp, containers.cpp) ---------------

IoObject *newBlock(Vm *vm, IoObject *body, std::vector<IoObject *> argNames, IoObject *scope);
IoObject *newCFunction(Vm *vm, Fn f, IoObject *name = nullptr, IoObject *owner = nullptr);
// The CFunction proto, made with the first native method (values.cpp).
IoObject *cfunctionProto(Vm *vm);
IoObject *newCall(Vm *vm, IoObject *sender, IoObject *message, IoObject *target, IoObject *slotContext, IoObject *activated);
IoTag *newCallTag(Vm *vm);

// ---- errors (error.cpp) --------------------------------------------------------

[[noreturn]] void raise(Vm *vm, IoObject *m, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void vraise(Vm *vm, IoObject *m, const char *fmt, va_list ap);
// IO_ORIGINAL_RAISE=1 is set, and what a raise that nothing handles does then.
bool originalRaise();
[[noreturn]] void abortUnhandledRaise();
// Raises "Io Assertion '<text>'", the text formatted as printf does.
[[noreturn]] void raiseAssertion(Vm *vm, IoObject *m, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// frame: the failing message alone, as a native reports it
[[noreturn]] void raiseException(Vm *vm, IoObject *exception, IoObject *m, const std::string &frame);
[[noreturn]] void raiseText(Vm *vm, IoObject *m, const std::string &text, const std::string &frame);
[[noreturn]] void raiseAt(Vm *vm, const std::string &text, const std::string &frame, std::string_view label, int line);
std::string errorReport(Vm *vm, IoObject *exception);
// A frame line of the report: desc and m's place; alone, the failing
// message as a native reports it.
std::string messageFrame(const std::string &desc, IoObject *m, bool alone = false);
// Frames of the running coroutine's activations, innermost first; that of
// skip, when given, is left out (it was reported first).
std::string activationFrames(Vm *vm, IoObject *skip = nullptr);
// Records where e was raised: the caught message and the stack's lines.
void stamp(Vm *vm, IoObject *e, IoObject *m, const std::string &stack);
// A clone of proto whose error is text.
IoObject *newException(Vm *vm, IoObject *proto, const std::string &text);

// ---- values and slots as natives and the evaluator see them -------------------

inline IoObject *nil(Vm *vm) { return vm->ioNil; }
// Whether an object other than nil, false and true is true: all are but a
// future's proxy, which stands for its value (fiber.cpp).
[[gnu::noinline]] bool otherTruthy(Vm *vm, IoObject *o);
inline bool truthy(Vm *vm, IoObject *o) {
    if (o == vm->ioTrue) return true;
    return o != vm->ioNil && o != vm->ioFalse && otherTruthy(vm, o);
}
inline std::string_view nameOf(IoObject *m) { return sv(MSG(m)->name); }
inline int argCount(IoObject *m) { return int(MSG(m)->args.size()); }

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
// updateSlot once target lacks the slot (slots.cpp).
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

}  // namespace iovm
