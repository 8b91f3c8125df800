// The object model: slot tables, protos, lookup, objects and tags, and the
// argument checks and conversions natives share.
#include "native.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace iovm {

// ---- slot tables ----------------------------------------------------------

namespace {

constexpr size_t kSlabBytes = 16 * 1024;

// The pool's size class of a capacity, or -1 for tables malloc makes.
int tableClass(uint32_t capacity) { return capacity == 4 ? 0 : capacity == 8 ? 1 : -1; }

void *pooledTable(Vm *vm, int cls, size_t bytes) {
    TablePool &p = vm->tablePool;
    if (void *t = takeFree(p, cls, bytes)) return t;
    bytes = (bytes + 7) & ~size_t(7);
    if (size_t(p.end[cls] - p.cursor[cls]) < bytes) {
        char *slab = static_cast<char *>(std::malloc(kSlabBytes));
        if (!slab) throw std::bad_alloc();
        p.slabs.push_back(slab);
        p.cursor[cls] = slab;
        p.end[cls] = slab + kSlabBytes;
    }
    void *t = p.cursor[cls];
    p.cursor[cls] += bytes;
    return t;
}

}  // namespace

PHash *newTableSlow(Vm *vm, uint32_t capacity) {
    size_t bytes = tableBytes(capacity);
    int cls = tableClass(capacity);
    void *mem = cls < 0 ? std::malloc(bytes) : pooledTable(vm, cls, bytes);
    if (!mem) throw std::bad_alloc();
    std::memset(mem, 0, bytes);
    return initTable(mem, capacity);
}

namespace {

void grow(Vm *vm, PHash *&h) {
    PHash *old = h;
    PHash *bigger = newTable(vm, old->capacity * 2);
    for (uint32_t i = 0; i < old->capacity; i++)
        if (old->entries[i].key) rawInsert(bigger, old->entries[i].key, old->entries[i].value, orders(old)[i]);
    orders(bigger)[bigger->capacity] = orders(old)[old->capacity];
    h = bigger;
    freeTable(vm, old);
}

}  // namespace

void freeTable(Vm *vm, PHash *h) {
    int cls = tableClass(h->capacity);
    if (cls < 0) return std::free(h);
    TablePool &p = vm->tablePool;
#ifdef IO_ASAN
    // past the free list's link, a freed table reads as freed memory
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char *>(h) + sizeof(void *), tableBytes(h->capacity) - sizeof(void *));
#endif
    *reinterpret_cast<void **>(h) = p.free[cls];
    p.free[cls] = h;
}

void freeTablePool(Vm *vm) {
    for (void *slab : vm->tablePool.slabs) {
#ifdef IO_ASAN
        ASAN_UNPOISON_MEMORY_REGION(slab, kSlabBytes);
#endif
        std::free(slab);
    }
    vm->tablePool = TablePool{};
}

// An update of an existing slot never moves the table, so code walking the
// entries may set slots it walks; only adding a key may grow it.
void slotAdd(IoObject *o, IoObject *key, IoObject *value) {
    writeBarrier(o);
    PHash *&h = D(o)->slots;
    if (!h) {
        h = newTable(vmOf(o), 4);
    } else if (full(h->count + 1, h->capacity)) {
        uint32_t mask = h->capacity - 1;
        for (uint32_t i = slotHash(key) & mask; h->entries[i].key; i = (i + 1) & mask)
            if (h->entries[i].key == key) {
                h->entries[i].value = value;
                return;
            }
        grow(vmOf(o), h);
    }
    uint32_t &next = orders(h)[h->capacity];
    uint32_t before = h->count;
    rawInsert(h, key, value, next);
    if (h->count != before) {
        next++;
        shapeChanged(o);
    }
}

bool slotRemove(IoObject *o, IoObject *key) {
    PHash *h = D(o)->slots;
    if (!h) return false;
    uint32_t mask = h->capacity - 1;
    uint32_t i = slotHash(key) & mask;
    while (h->entries[i].key != key) {
        if (!h->entries[i].key) return false;
        i = (i + 1) & mask;
    }
    // backward-shift deletion keeps probe chains intact
    uint32_t j = i;
    while (true) {
        h->entries[i].key = nullptr;
        h->entries[i].value = nullptr;
        while (true) {
            j = (j + 1) & mask;
            if (!h->entries[j].key) {
                h->count--;
                shapeChanged(o);
                return true;
            }
            uint32_t home = slotHash(h->entries[j].key) & mask;
            bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!between) break;
        }
        h->entries[i] = h->entries[j];
        orders(h)[i] = orders(h)[j];
        i = j;
    }
}

// A copy of o's slots in the order they were added.
std::vector<Slot> slotsInOrder(IoObject *o) {
    std::vector<std::pair<uint32_t, Slot>> numbered;
    IoObject *hidden = vmOf(o)->traceKey;
    if (PHash *h = D(o)->slots)
        for (uint32_t i = 0; i < h->capacity; i++)
            if (h->entries[i].key && h->entries[i].key != hidden) numbered.emplace_back(orders(h)[i], h->entries[i]);
    std::sort(numbered.begin(), numbered.end(), [](auto &a, auto &b) { return a.first < b.first; });
    std::vector<Slot> out;
    out.reserve(numbered.size());
    for (auto &n : numbered) out.push_back(n.second);
    return out;
}

// ---- protos and lookup ----------------------------------------------------

size_t protoCount(IoObject *o) {
    size_t n = 0;
    if (IoObject **p = D(o)->protos)
        while (p[n]) n++;
    return n;
}

void freeSlots(IoObject *o) {
    if (!D(o)->slots) return;  // most dead objects, numbers among them, have none
    shapeChanged(o);
    freeTable(vmOf(o), D(o)->slots);
    D(o)->slots = nullptr;
}

void freeProtos(IoObject *o) {
    IoObject **ps = D(o)->protos;
    if (ps && ps != inlineProtos(o)) std::free(ps);
    D(o)->protos = nullptr;
    shapeChanged(o);
}

void setProtos(IoObject *o, std::initializer_list<IoObject *> ps) {
    writeBarrier(o);
    if (ps.size() == 1 && !D(o)->protos) {  // a new object's one proto
        setFreshProto(o, *ps.begin());
        shapeChanged(o);
        return;
    }
    freeProtos(o);
    for (IoObject *p : ps) appendProto(o, p);
}

void appendProto(IoObject *o, IoObject *p) {
    writeBarrier(o);
    usedAsProto(p);
    shapeChanged(o);
    size_t n = protoCount(o);
    IoObject **old = D(o)->protos;
    if (n == 0) {
        IoObject **ps = inlineProtos(o);
        ps[0] = p;
        ps[1] = nullptr;
        freeProtos(o);
        D(o)->protos = ps;
        return;
    }
    IoObject **ps = static_cast<IoObject **>(std::malloc((n + 2) * sizeof(IoObject *)));
    if (!ps) throw std::bad_alloc();
    std::memcpy(ps, old, n * sizeof(IoObject *));
    ps[n] = p;
    ps[n + 1] = nullptr;
    freeProtos(o);
    D(o)->protos = ps;
}

namespace {

IoObject *const kTooDeep = reinterpret_cast<IoObject *>(uintptr_t(1));

// Depth-first along the current path, marking the path so that loops end.
// Shared protos may be searched again through another path, so a budget of
// visits bounds the work; past it the caller searches each object once.
IoObject *lookupPath(IoObject *o, IoObject *key, IoObject **context, int depth, int &budget) {
    if (IoObject *v = slotGet(o, key)) {
        if (context) *context = o;
        return v;
    }
    IoObject **ps = D(o)->protos;
    if (!ps || !ps[0]) return nullptr;
    if (depth > 24 || --budget < 0) return kTooDeep;
    setFlag(o, IOOBJECT_HASDONELOOKUP, true);
    IoObject *found = nullptr;
    for (; *ps && !found; ps++)
        if (!hasFlag(*ps, IOOBJECT_HASDONELOOKUP)) found = lookupPath(*ps, key, context, depth + 1, budget);
    setFlag(o, IOOBJECT_HASDONELOOKUP, false);
    return found;
}

}  // namespace

IoObject *lookupCached(LookupCache &ic, IoObject *o, IoObject *key) {
    if (IoObject *v = slotGet(o, key)) return v;
    IoObject **ps = D(o)->protos;
    if (!ps || !ps[0] || ps[1]) return lookup(o, key);
    uint64_t shapes = protoShapes.load(std::memory_order_relaxed);
    IoObject *holder = nullptr;
    if (IoObject *v = cacheFind(&ic, ps[0], shapes, holder)) return v;
    IoObject *v = lookup(o, key, &holder);
    if (v && sameFromLocals(vmOf(o), key, v, holder)) ic = cacheOf(ps[0], holder, key, shapes);
    return v;
}

IoObject *localsNative(Vm *vm, IoObject *key, IoObject **context) {
    IoObject *l = vm->localsProto;
    if (l == vm->objectProto) return nullptr;  // the library has not made it yet
    IoObject *v = slotGet(l, key);
    if (v && context) *context = l;
    return v;
}

namespace {

// Deep proto graphs: depth-first with each object searched once.
[[gnu::noinline]] IoObject *lookupDeep(IoObject *o, IoObject *key, IoObject **context) {
    thread_local std::vector<IoObject *> stack, visited;
    size_t stackBase = stack.size(), visitedBase = visited.size();
    stack.push_back(o);
    IoObject *found = nullptr;
    while (stack.size() > stackBase) {
        IoObject *y = stack.back();
        stack.pop_back();
        if (hasFlag(y, IOOBJECT_HASDONELOOKUP)) continue;
        setFlag(y, IOOBJECT_HASDONELOOKUP, true);
        visited.push_back(y);
        if (IoObject *v = slotGet(y, key)) {
            if (context) *context = y;
            found = v;
            break;
        }
        if (IoObject **ps = D(y)->protos) {
            size_t n = 0;
            while (ps[n]) n++;
            while (n > 0) stack.push_back(ps[--n]);
        }
    }
    for (size_t i = visitedBase; i < visited.size(); i++) setFlag(visited[i], IOOBJECT_HASDONELOOKUP, false);
    visited.resize(visitedBase);
    stack.resize(stackBase);
    return found;
}

// What o and its protos hold under key, Locals natives aside.
inline IoObject *lookupChain(IoObject *o, IoObject *key, IoObject **context) {
    int budget = 256;
    IoObject *found = lookupPath(o, key, context, 0, budget);
    return found != kTooDeep ? found : lookupDeep(o, key, context);
}

// Our choice for locals: a value their protos find under the name of a
// Locals native, as a receiver's `type` slot, does not hide the native; a
// method or native there does, so that a receiver's own setSlot, asString
// and the like still answer inside its methods, which the library's Io code
// relies on.
inline IoObject *localsChoice(Vm *vm, IoObject *found, IoObject *key, IoObject **context) {
    if (found && hasFlag(found, IOOBJECT_ISACTIVATABLE)) return found;
    IoObject *n = localsNative(vm, key, context);
    return n ? n : found;
}

}  // namespace

IoObject *lookupAboveLocals(IoObject *proto, IoObject *key, IoObject **context) {
    return localsChoice(vmOf(proto), lookup(proto, key, context), key, context);
}

IoObject *lookup(IoObject *o, IoObject *key, IoObject **context) {
    if (!hasFlag(o, IOOBJECT_ISLOCALS)) [[likely]] return lookupChain(o, key, context);
    IoObject *holder = nullptr;
    IoObject *v = lookupChain(o, key, &holder);
    if (holder != o) v = localsChoice(vmOf(o), v, key, &holder);  // not one of their own slots
    if (v && context) *context = holder;
    return v;
}

bool isKindOf(IoObject *o, IoObject *proto) {
    if (o == proto) return true;
    thread_local std::vector<IoObject *> seen;
    size_t base = seen.size();
    std::vector<IoObject *> stack{o};
    bool found = false;
    while (!stack.empty() && !found) {
        IoObject *y = stack.back();
        stack.pop_back();
        if (hasFlag(y, IOOBJECT_HASDONELOOKUP)) continue;
        setFlag(y, IOOBJECT_HASDONELOOKUP, true);
        seen.push_back(y);
        if (IoObject **ps = D(y)->protos)
            for (; *ps; ps++) {
                if (*ps == proto) found = true;
                stack.push_back(*ps);
            }
    }
    for (size_t i = base; i < seen.size(); i++) setFlag(seen[i], IOOBJECT_HASDONELOOKUP, false);
    seen.resize(base);
    return found;
}

// ---- objects and tags -----------------------------------------------------

IoObject *newObject(Vm *vm, IoObject *proto) {
    IoObject *o = allocObject(vm, vm->tags.object);
    setProtos(o, {proto});
    return o;
}

IoObject *newProto(Vm *vm, IoTag *tag, void *data) {
    IoObject *o = allocObject(vm, tag);
    setProtos(o, {vm->objectProto});
    setDataPtr(o, data);
    return o;
}

IoObject *cloneObject(IoObject *proto) {
    IoTag *t = tagOf(proto);
    if (t->cloneFunc) return static_cast<IoObject *>(t->cloneFunc(proto));
    return IoObject_rawClonePrimitive(proto);
}

IoTag *newTag(Vm *vm, const char *name, void *(*clone)(void *), void (*free)(void *), void (*mark)(void *)) {
    IoTag *t = IoTag_newWithName_(name);
    t->state = static_cast<IoState *>(vm);
    t->cloneFunc = clone;
    t->freeFunc = free;
    t->markFunc = mark;
    vm->ownedTags.insert(t);
    return t;
}

std::string typeName(IoObject *o) {
    Vm *vm = vmOf(o);
    // for locals, the type their protos give, not the Locals native's
    IoObject *t = lookupChain(o, vm->sym.type, nullptr);
    if (t && isSeq(vm, t)) return std::string(sv(t));
    return tagOf(o)->name ? tagOf(o)->name : "Object";
}

// Core natives check their receiver themselves (see typed), not by the owner's tag.
IoObject *addMethod(IoObject *o, const char *name, Fn f) {
    IoObject *cf = IoObject_addMethod_(o, symbol(vmOf(o), name), f);
    CFUNC(cf)->receiverTag = nullptr;
    return cf;
}

void addMethods(IoObject *o, std::initializer_list<MethodEntry> methods) {
    for (const MethodEntry &m : methods) CFUNC(addMethod(o, m.name, m.f))->intrinsic = m.intrinsic;
}

// For protos whose kind has no TagSet entry to name in typed.
void addMethodsOfKind(IoObject *o, std::initializer_list<MethodEntry> methods) {
    // the C interface's addMethod checks the receiver by o's tag
    for (const MethodEntry &m : methods) CFUNC(IoObject_addMethod_(o, symbol(vmOf(o), m.name), m.f))->intrinsic = m.intrinsic;
}

// ---- updates and conversions ---------------------------------------------------

void argTypeError(Vm *vm, IoObject *m, int i, const char *expected, IoObject *got) {
    raise(vm, m, "argument %d to method '%.*s' must be a %s, not a '%s'", i, int(nameOf(m).size()), nameOf(m).data(),
          expected, typeName(got).c_str());
}

IoObject *updateSlotSlow(Vm *vm, IoObject *target, IoObject *name, IoObject *v, IoObject *m) {
    if (hasFlag(target, IOOBJECT_ISLOCALS)) {  // the object they stand for, on
        SlotPlace p = updatedSlot(static_cast<IoObject *>(dataPtr(target)), name);
        if (p.slot) {
            writeBarrier(p.owner);
            return *p.slot = v;
        }
        target = p.owner;
    }
    if (!lookup(target, name))
        raise(vm, m, "Slot %s not found. Must define slot using := operator before updating.",
              std::string(sv(name)).c_str());
    slotSet(target, name, v);
    return v;
}

std::string asString(Vm *vm, IoObject *o) {
    if (isSeq(vm, o)) return std::string(sv(o));
    if (isNum(vm, o)) return formatNumber(NUM(o));
    IoObject *s = send(vm, o, vm->sym.asString);
    if (isSeq(vm, s)) return std::string(sv(s));
    if (isNum(vm, s)) return formatNumber(NUM(s));
    std::string out = "<";
    out += typeName(o);
    out += '>';
    return out;
}

int compareObjects(Vm *vm, IoObject *a, IoObject *b) {
    if (isNum(vm, a) && isNum(vm, b)) return NUM(a) < NUM(b) ? -1 : NUM(a) > NUM(b) ? 1 : 0;
    if (isSeq(vm, a) && isSeq(vm, b)) {
        int c = sv(a).compare(sv(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    IoObject *r = sendWith(vm, a, vm->sym.compare, {b});
    if (isNum(vm, r)) return NUM(r) < 0 ? -1 : NUM(r) > 0 ? 1 : 0;
    return a < b ? -1 : a > b ? 1 : 0;
}

bool equalObjects(Vm *vm, IoObject *a, IoObject *b) {
    if (a == b) return true;
    if (isNum(vm, a) && isNum(vm, b)) return NUM(a) == NUM(b);
    if (isSeq(vm, a) && isSeq(vm, b)) return sv(a) == sv(b);
    if (tagOf(a) == vm->tags.object && tagOf(b) == vm->tags.object) {
        // plain objects compare by identity unless `==` is overridden
        IoObject *eq = lookup(a, symbol(vm, "=="));
        if (eq && tagOf(eq) == vm->tags.cfunction) return false;
    }
    return truthy(vm, sendWith(vm, a, symbol(vm, "=="), {b}));
}

}  // namespace iovm
