// Objects: slot tables, protos, lookup, and the methods of Object.
#include "vm.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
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
static std::vector<Slot> slotsInOrder(IoObject *o) {
    std::vector<std::pair<uint32_t, Slot>> numbered;
    if (PHash *h = D(o)->slots)
        for (uint32_t i = 0; i < h->capacity; i++)
            if (h->entries[i].key) numbered.emplace_back(orders(h)[i], h->entries[i]);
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
    if (v) ic = cacheOf(ps[0], holder, key, shapes);
    return v;
}

IoObject *lookup(IoObject *o, IoObject *key, IoObject **context) {
    int budget = 256;
    IoObject *found = lookupPath(o, key, context, 0, budget);
    if (found != kTooDeep) return found;
    // Deep proto graphs: depth-first with each object searched once.
    thread_local std::vector<IoObject *> stack, visited;
    size_t stackBase = stack.size(), visitedBase = visited.size();
    stack.push_back(o);
    found = nullptr;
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
    IoObject *t = lookup(o, vm->sym.type);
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
    for (const MethodEntry &m : methods) addMethod(o, m.name, m.f);
}

// ---- argument helpers -----------------------------------------------------

void argTypeError(Vm *vm, IoObject *m, int i, const char *expected, IoObject *got) {
    raise(vm, m, "argument %d to method '%.*s' must be a %s, not a '%s'", i, int(nameOf(m).size()), nameOf(m).data(),
          expected, typeName(got).c_str());
}

double argNum(Vm *vm, IoObject *m, IoObject *locals, int i) {
    IoObject *v = argAt(vm, m, locals, i);
    if (!isNum(vm, v)) argTypeError(vm, m, i, "Number", v);
    return NUM(v);
}

IoObject *argSeq(Vm *vm, IoObject *m, IoObject *locals, int i) {
    IoObject *v = argAt(vm, m, locals, i);
    if (!isSeq(vm, v)) argTypeError(vm, m, i, "Sequence", v);
    return v;
}

IoObject *argMessage(Vm *vm, IoObject *m, IoObject *locals, int i) {
    IoObject *v = argAt(vm, m, locals, i);
    if (tagOf(v) != vm->tags.message) argTypeError(vm, m, i, "Message", v);
    return v;
}

IoObject *argSym(Vm *vm, IoObject *m, IoObject *locals, int i) {
    // a literal name, as in `x = 1` and `x := 1`, is its own value
    if (IoObject *name = literalNameArg(m, size_t(i))) return name;
    return toSymbol(vm, argSeq(vm, m, locals, i));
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

IoObject *argList(Vm *vm, IoObject *m, IoObject *locals, int i) {
    IoObject *v = argAt(vm, m, locals, i);
    if (!isList(vm, v)) argTypeError(vm, m, i, "List", v);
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

// ---- Object methods -------------------------------------------------------


namespace {

Vm *V(IoObject *o) { return vmOf(o); }

IoObject *o_self(IoObject *self, IoObject *, IoObject *) { return self; }

IoObject *o_clone(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *c = cloneObject(self);
    IoObject *init = lookupCached(vm->initLookup, c, vm->sym.init);
    // Object's own init does nothing: not sent
    if (init && !(tagOf(init) == vm->tags.cfunction && CFUNC(init)->f == o_self))
        send(vm, c, vm->sym.init);
    return c;
}

IoObject *o_cloneWithoutInit(IoObject *self, IoObject *, IoObject *) { return cloneObject(self); }


IoObject *o_proto(IoObject *self, IoObject *, IoObject *) {
    IoObject **ps = D(self)->protos;
    return ps && ps[0] ? ps[0] : nil(V(self));
}

std::vector<IoObject *> protoList(IoObject *o);
void replaceProtos(IoObject *o, const std::vector<IoObject *> &ps);

IoObject *o_protos(IoObject *self, IoObject *, IoObject *) { return newList(V(self), protoList(self)); }

IoObject *o_appendProto(IoObject *self, IoObject *locals, IoObject *m) {
    appendProto(self, argAt(V(self), m, locals, 0));
    return self;
}

IoObject *o_prependProto(IoObject *self, IoObject *locals, IoObject *m) {
    std::vector<IoObject *> ps = protoList(self);
    ps.insert(ps.begin(), argAt(V(self), m, locals, 0));
    replaceProtos(self, ps);
    return self;
}

IoObject *o_setProto(IoObject *self, IoObject *locals, IoObject *m) {
    setProtos(self, {argAt(V(self), m, locals, 0)});
    return self;
}

IoObject *o_setProtos(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *l = argList(V(self), m, locals, 0);
    setProtos(self, {});
    for (IoObject *p : *LIST(l)) appendProto(self, p);
    return self;
}

std::vector<IoObject *> protoList(IoObject *o) {
    std::vector<IoObject *> ps;
    if (IoObject **p = D(o)->protos)
        for (; *p; p++) ps.push_back(*p);
    return ps;
}

void replaceProtos(IoObject *o, const std::vector<IoObject *> &ps) {
    setProtos(o, {});
    for (IoObject *x : ps) appendProto(o, x);
}

void removeProto(IoObject *o, IoObject *p) {
    std::vector<IoObject *> ps = protoList(o);
    ps.erase(std::remove(ps.begin(), ps.end(), p), ps.end());
    replaceProtos(o, ps);
}

IoObject *o_removeProto(IoObject *self, IoObject *locals, IoObject *m) {
    removeProto(self, argAt(V(self), m, locals, 0));
    return self;
}

IoObject *o_removeAllProtos(IoObject *self, IoObject *, IoObject *) {
    setProtos(self, {});
    return self;
}

IoObject *o_slotNames(IoObject *self, IoObject *, IoObject *) {
    std::vector<IoObject *> names;
    for (const Slot &x : slotsInOrder(self)) names.push_back(x.key);
    return newList(V(self), names);
}

IoObject *o_slotValues(IoObject *self, IoObject *, IoObject *) {
    std::vector<IoObject *> values;
    for (const Slot &x : slotsInOrder(self)) values.push_back(x.value);
    return newList(V(self), values);
}

IoObject *o_getSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = lookup(self, argSym(vm, m, locals, 0));
    return v ? v : nil(vm);
}

IoObject *o_getLocalSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = slotGet(self, argSym(vm, m, locals, 0));
    return v ? v : nil(vm);
}

IoObject *o_setSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *name = argSym(vm, m, locals, 0);
    IoObject *v = argAt(vm, m, locals, 1);
    slotSet(self, name, v);
    return v;
}

IoObject *o_setSlotWithType(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *name = argSym(vm, m, locals, 0);
    IoObject *v = argAt(vm, m, locals, 1);
    slotSet(self, name, v);
    if (!slotGet(v, vm->sym.type) && !isNum(vm, v) && !isSeq(vm, v) && v != vm->ioNil && v != vm->ioTrue &&
        v != vm->ioFalse)
        slotSet(v, vm->sym.type, name);
    return v;
}

IoObject *o_updateSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *name = argSym(vm, m, locals, 0);
    return updateSlot(vm, self, name, argAt(vm, m, locals, 1), m);
}

IoObject *o_newSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *name = argSym(vm, m, locals, 0);
    IoObject *v = argAt(vm, m, locals, 1);
    slotSet(self, name, v);
    std::string n(sv(name));
    if (n.empty()) return v;
    std::string setter = "set" + n;
    setter[3] = char(std::toupper(static_cast<unsigned char>(setter[3])));
    std::string quoted;
    for (char c : n) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    IoObject *method = doString(vm, "method(v, self setSlot(\"" + quoted + "\", v); self)", "newSlot", vm->lobby);
    slotSet(self, symbol(vm, setter), method);
    return v;
}

IoObject *o_hasSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, lookup(self, argSym(vm, m, locals, 0)) != nullptr);
}

IoObject *o_hasLocalSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, slotGet(self, argSym(vm, m, locals, 0)) != nullptr);
}

IoObject *o_removeSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    for (int i = 0; i < argCount(m); i++) slotRemove(self, argSym(vm, m, locals, i));
    return self;
}

IoObject *o_removeAllSlots(IoObject *self, IoObject *, IoObject *) {
    freeSlots(self);
    return self;
}

std::vector<IoObject *> argNames(Vm *vm, IoObject *m, int n) {
    std::vector<IoObject *> names;
    for (int i = 0; i < n; i++) {
        Msg *a = MSG(MSG(m)->args[size_t(i)]);
        if (a->next || !a->args.empty() || a->cached)
            raise(vm, m, "argument names must be plain names, not '%s'", messageCode(a->self).c_str());
        names.push_back(a->name);
    }
    return names;
}

IoObject *o_method(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    int n = argCount(m);
    IoObject *body = n > 0 ? MSG(m)->args[size_t(n - 1)] : nullptr;
    IoObject *b = newBlock(vm, body, argNames(vm, m, n > 0 ? n - 1 : 0), nullptr);
    setFlag(b, IOOBJECT_ISACTIVATABLE, true);
    return b;
}

IoObject *o_block(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int n = argCount(m);
    IoObject *body = n > 0 ? MSG(m)->args[size_t(n - 1)] : nullptr;
    return newBlock(vm, body, argNames(vm, m, n > 0 ? n - 1 : 0), locals);
}

IoObject *o_do(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) > 0) evalChain(vm, MSG(m)->args[0], self, self);
    return self;
}

IoObject *o_doString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *src = argSeq(vm, m, locals, 0);
    std::string label = argCount(m) > 1 ? std::string(sv(argSeq(vm, m, locals, 1))) : "doString";
    return doString(vm, sv(src), label, self);
}

IoObject *o_doMessage(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *msg = argMessage(vm, m, locals, 0);
    IoObject *ctx = argCount(m) > 1 ? argAt(vm, m, locals, 1) : self;
    return evalChain(vm, msg, ctx, self);
}


IoObject *o_perform(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *first = argAt(vm, m, locals, 0);
    if (tagOf(first) == vm->tags.message) return evalChain(vm, first, locals, self);
    if (!isSeq(vm, first)) raise(vm, m, "Io Assertion 'perform requires a Symbol or Message argument'");
    IoObject *msg = newMessage(vm, toSymbol(vm, first), MSG(m)->label, MSG(m)->line);
    for (int i = 1; i < argCount(m); i++) MSG(msg)->args.push_back(literalMessage(vm, argAt(vm, m, locals, i)));
    return perform(vm, self, locals, msg);
}

IoObject *o_performWithArgList(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *name = argSym(vm, m, locals, 0);
    IoObject *args = argList(vm, m, locals, 1);
    IoObject *msg = newMessage(vm, name, MSG(m)->label, MSG(m)->line);
    for (IoObject *a : *LIST(args)) MSG(msg)->args.push_back(literalMessage(vm, a));
    return perform(vm, self, locals, msg);
}

IoObject *o_evalArg(IoObject *self, IoObject *locals, IoObject *m) { return argAt(V(self), m, locals, 0); }
IoObject *o_evalArgRequired(IoObject *self, IoObject *locals, IoObject *m) {
    if (argCount(m) == 0) raise(V(self), m, "Io Assertion 'argument required'");
    return o_evalArg(self, locals, m);
}

// ---- control flow ----

IoObject *o_if(IoObject *self, IoObject *locals, IoObject *m) { return ifValue(V(self), locals, m); }

IoObject *o_while(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    bool stepDone = false;
    if (whileCompiled(vm, m, locals, result, stepDone) || (stepDone && loopEnds(vm, result))) return result;
    while (true) {
        rs.reset();
        retain(vm, result);  // the last body value outlives the next condition
        if (!truthy(vm, argAt(vm, m, locals, 0))) break;
        result = argAt(vm, m, locals, 1);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

IoObject *o_loop(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    while (true) {
        rs.reset();
        result = argAt(vm, m, locals, 0);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

IoObject *o_for(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int n = argCount(m);
    if (n < 4) raise(vm, m, "for requires 4 or 5 arguments");
    IoObject *name = retain(vm, MSG(MSG(m)->args[0])->name);  // the body may replace the message naming it
    double from = argNum(vm, m, locals, 1);
    double to = argNum(vm, m, locals, 2);
    double step = n > 4 ? argNum(vm, m, locals, 3) : 1;
    if (step == 0) raise(vm, m, "for step must not be zero");
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    for (double i = from; step > 0 ? i <= to : i >= to; i += step) {
        rs.reset();
        slotSet(locals, name, num(vm, i));
        result = argAt(vm, m, locals, n - 1);
        if (loopEnds(vm, result)) break;
        if (i + step == i) break;  // a step too small to change i ends the loop
    }
    return result;
}

IoObject *o_break(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argCount(m) > 0 ? argAt(vm, m, locals, 0) : nil(vm);
    vm->returnValue = v;
    vm->stopStatus = STOP_BREAK;
    return v;
}

IoObject *o_continue(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    vm->stopStatus = STOP_CONTINUE;
    return nil(vm);
}

IoObject *o_return(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argCount(m) > 0 ? argAt(vm, m, locals, 0) : nil(vm);
    vm->returnValue = v;
    vm->stopStatus = STOP_RETURN;
    return v;
}

// Runs the code in a coroutine of its own (coroutine.cpp).
IoObject *o_try(IoObject *self, IoObject *locals, IoObject *m) { return runTry(V(self), locals, m); }

IoObject *o_ifNil(IoObject *self, IoObject *, IoObject *) { return self; }
IoObject *o_ifNonNil(IoObject *self, IoObject *locals, IoObject *m) {
    argAt(V(self), m, locals, 0);
    return self;
}
IoObject *o_isNil(IoObject *self, IoObject *, IoObject *) { return V(self)->ioFalse; }
IoObject *o_isTrue(IoObject *self, IoObject *, IoObject *) { return V(self)->ioTrue; }
IoObject *o_not(IoObject *self, IoObject *, IoObject *) { return V(self)->ioNil; }

IoObject *o_and(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (!truthy(vm, self)) return vm->ioFalse;
    return boolean(vm, truthy(vm, argAt(vm, m, locals, 0)));
}

IoObject *o_or(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (truthy(vm, self)) return vm->ioTrue;
    return boolean(vm, truthy(vm, argAt(vm, m, locals, 0)));
}

// ---- printing ----

// Every argument is evaluated before the first is printed.
IoObject *o_write(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    const int n = argCount(m);
    if (n == 1) {
        printText(vm, asString(vm, argAt(vm, m, locals, 0)));
        return nil(vm);
    }
    RetainScope rs(vm);
    std::vector<IoObject *> values;
    values.reserve(size_t(n));
    for (int i = 0; i < n; i++) values.push_back(retain(vm, argAt(vm, m, locals, i)));
    for (IoObject *v : values) printText(vm, asString(vm, v));
    return nil(vm);
}

IoObject *o_writeln(IoObject *self, IoObject *locals, IoObject *m) {
    o_write(self, locals, m);
    printText(V(self), "\n");
    return nil(V(self));
}

IoObject *o_print(IoObject *self, IoObject *, IoObject *) {
    printText(V(self), asString(V(self), self));
    return self;
}

IoObject *o_println(IoObject *self, IoObject *, IoObject *) {
    printText(V(self), asString(V(self), self) + "\n");
    return self;
}

std::string hexId(IoObject *o);

std::string simpleString(IoObject *o) { return typeName(o) + "_" + hexId(o); }

IoObject *o_asSimpleString(IoObject *self, IoObject *, IoObject *) { return newSeq(V(self), simpleString(self), true); }

// ---- comparison ----

// Object's own order: the tag's compare callback when both objects share
// it (a bound type tells its equal objects), else identity.
int defaultCompare(IoObject *a, IoObject *b) {
    if (a == b) return 0;
    int (*cmp)(void *, void *) = tagOf(a)->compareFunc;
    if (cmp && tagOf(b)->compareFunc == cmp) {
        int c = cmp(a, b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return a < b ? -1 : 1;
}

IoObject *o_eq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, defaultCompare(self, argAt(vm, m, locals, 0)) == 0);
}
// The negation of Object's own `==`, whatever `==` a proto defines.
IoObject *o_ne(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, o_eq(self, locals, m) == vm->ioFalse);
}
IoObject *o_compare(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *other = argAt(vm, m, locals, 0);
    if (isNum(vm, self) || isSeq(vm, self)) return num(vm, compareObjects(vm, self, other));
    if (isNum(vm, other)) return num(vm, 1);  // Numbers order first
    return num(vm, defaultCompare(self, other));
}
int cmpArg(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return compareObjects(vm, self, argAt(vm, m, locals, 0));
}
IoObject *o_lt(IoObject *s, IoObject *l, IoObject *m) { return boolean(V(s), cmpArg(s, l, m) < 0); }
IoObject *o_gt(IoObject *s, IoObject *l, IoObject *m) { return boolean(V(s), cmpArg(s, l, m) > 0); }
IoObject *o_le(IoObject *s, IoObject *l, IoObject *m) { return boolean(V(s), cmpArg(s, l, m) <= 0); }
IoObject *o_ge(IoObject *s, IoObject *l, IoObject *m) { return boolean(V(s), cmpArg(s, l, m) >= 0); }

IoObject *o_isKindOf(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, isKindOf(self, argAt(vm, m, locals, 0)));
}

std::string hexId(IoObject *o) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(o));
    return buf;
}

IoObject *o_uniqueId(IoObject *self, IoObject *, IoObject *) { return newSeq(V(self), hexId(self), true); }

IoObject *o_list(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::vector<IoObject *> items;
    for (int i = 0; i < argCount(m); i++) items.push_back(argAt(vm, m, locals, i));
    return newList(vm, items);
}

IoObject *o_message(IoObject *self, IoObject *, IoObject *m) {
    return argCount(m) > 0 ? MSG(m)->args[0] : nil(V(self));
}

IoObject *o_thisContext(IoObject *self, IoObject *, IoObject *) { return self; }

IoObject *o_question(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) == 0) return nil(vm);
    IoObject *arg = MSG(m)->args[0];
    if (!lookup(self, MSG(arg)->name)) return nil(vm);
    return evalChain(vm, arg, locals, self);
}

IoObject *o_exit(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int code = argCount(m) > 0 ? int(argNum(vm, m, locals, 0)) : 0;
    if (vm->exitCallback) {
        vm->exitCallback(vm->callbackContext, code);
        return nil(vm);
    }
    std::fflush(stdout);
    std::exit(code);
}

IoObject *o_ancestors(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    std::vector<IoObject *> out, stack{self};
    std::vector<IoObject *> seen;
    while (!stack.empty()) {
        IoObject *y = stack.back();
        stack.pop_back();
        if (hasFlag(y, IOOBJECT_HASDONELOOKUP)) continue;
        setFlag(y, IOOBJECT_HASDONELOOKUP, true);
        seen.push_back(y);
        out.push_back(y);
        size_t n = protoCount(y);
        while (n > 0) stack.push_back(D(y)->protos[--n]);
    }
    for (IoObject *y : seen) setFlag(y, IOOBJECT_HASDONELOOKUP, false);
    return newList(vm, out);
}

std::vector<Slot> sortedSlots(Vm *vm, IoObject *o);

IoObject *o_foreachSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) < 3) raise(vm, m, "foreachSlot requires 3 arguments");
    IoObject *kName = retain(vm, MSG(MSG(m)->args[0])->name), *vName = retain(vm, MSG(MSG(m)->args[1])->name);
    std::vector<Slot> slots = sortedSlots(vm, self);
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    for (const Slot &kv : slots) {
        rs.reset();
        slotSet(locals, kName, kv.key);
        slotSet(locals, vName, kv.value);
        result = argAt(vm, m, locals, 2);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

IoObject *o_isActivatable(IoObject *self, IoObject *, IoObject *) {
    return boolean(V(self), hasFlag(self, IOOBJECT_ISACTIVATABLE));
}

IoObject *o_setIsActivatable(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    setFlag(self, IOOBJECT_ISACTIVATABLE, truthy(vm, argAt(vm, m, locals, 0)));
    return self;
}

IoObject *o_switch(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int n = argCount(m);
    for (int i = 0; i + 1 < n; i += 2)
        if (equalObjects(vm, self, argAt(vm, m, locals, i))) return argAt(vm, m, locals, i + 1);
    return n % 2 ? argAt(vm, m, locals, n - 1) : nil(vm);
}

IoObject *o_negative(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return num(vm, -argNum(vm, m, locals, 0));
}


IoObject *o_isLocals(IoObject *self, IoObject *, IoObject *) {
    return boolean(V(self), hasFlag(self, IOOBJECT_ISLOCALS));
}

IoObject *o_hasProto(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, isKindOf(self, argAt(vm, m, locals, 0)));
}

IoObject *o_setSlotsFrom(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *other = argAt(vm, m, locals, 0);
    for (const Slot &s : slotsInOrder(other)) slotSet(self, s.key, s.value);
    return self;
}


// ---- descriptions ----

std::string describe(Vm *vm, IoObject *v);

std::string blockSummary(IoObject *b) {
    std::string s = BLOCK(b)->scope ? "block(" : "method(";
    for (IoObject *n : BLOCK(b)->argNames) s += std::string(sv(n)) + ", ";
    return s + "...)";
}

// The short text of a value in slot summaries: methods by their arguments,
// text quoted, anything else by its asSimpleString.
std::string describe(Vm *vm, IoObject *v) {
    if (tagOf(v) == vm->tags.block) return blockSummary(v);
    if (isSeq(vm, v)) return "\"" + std::string(sv(v)) + "\"";
    if (isNum(vm, v)) return formatNumber(NUM(v));
    IoObject *s = send(vm, v, symbol(vm, "asSimpleString"));
    return isSeq(vm, s) ? std::string(sv(s)) : simpleString(v);
}

// The receiver's slots sorted by name, rooted by a list while code runs.
std::vector<Slot> sortedSlots(Vm *vm, IoObject *o) {
    std::vector<Slot> slots = slotsInOrder(o);
    std::sort(slots.begin(), slots.end(), [](const Slot &a, const Slot &b) { return sv(a.key) < sv(b.key); });
    IoObject *keep = retain(vm, newList(vm));
    for (const Slot &x : slots) {
        LIST(keep)->push_back(x.key);
        LIST(keep)->push_back(x.value);
    }
    return slots;
}

IoObject *o_slotSummary(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (tagOf(self) == vm->tags.block) return newSeq(vm, blockSummary(self), true);
    std::string keyword = argCount(m) > 0 ? std::string(sv(argSeq(vm, m, locals, 0))) : "";
    std::string out = " " + simpleString(self) + ":\n";
    std::vector<Slot> slots = sortedSlots(vm, self);  // rooted outside the scope below
    RetainScope rs(vm);
    for (const Slot &x : slots) {
        std::string name(sv(x.key));
        if (name.find(keyword) == std::string::npos) continue;
        rs.reset();
        if (name.size() < 16) name.resize(16, ' ');
        out += "  " + name + " = " + describe(vm, x.value) + "\n";
    }
    return newSeq(vm, out);
}

IoObject *o_slotDescriptionMap(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *map = newMap(vm);
    std::vector<Slot> slots = sortedSlots(vm, self);  // rooted outside the scope below
    RetainScope rs(vm);
    for (const Slot &x : slots) {
        rs.reset();
        mapPut(map, x.key, newSeq(vm, describe(vm, x.value), true));
    }
    return map;
}

IoObject *o_uniqueHexId(IoObject *self, IoObject *, IoObject *) { return newSeq(V(self), hexId(self), true); }

// An object whose protos name no type is named by its kind (Number, List...).
IoObject *o_type(IoObject *self, IoObject *, IoObject *) {
    IoTag *t = tagOf(self);
    return symbol(V(self), t->name ? t->name : "Object");
}

IoObject *o_isIdenticalTo(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, self == argAt(vm, m, locals, 0));
}

IoObject *o_dotdot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argAt(vm, m, locals, 0);
    std::string out = asString(vm, self);
    out += asString(vm, v);
    return newSeq(vm, out);
}

IoObject *o_false(IoObject *self, IoObject *, IoObject *) { return V(self)->ioFalse; }

IoObject *o_argIsCall(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, tagOf(argAt(vm, m, locals, 0)) == vm->tags.call);
}

IoObject *o_evalArgAndReturnSelf(IoObject *self, IoObject *locals, IoObject *m) {
    argAt(V(self), m, locals, 0);
    return self;
}

IoObject *o_evalArgAndReturnNil(IoObject *self, IoObject *locals, IoObject *m) {
    argAt(V(self), m, locals, 0);
    return nil(V(self));
}

void copySlots(IoObject *to, IoObject *from) {
    for (const Slot &s : slotsInOrder(from)) slotSet(to, s.key, s.value);
}

// A plain object takes over the slots, protos and kind of a plain object or
// a Number; kinds whose data cannot be shared are refused.
IoObject *o_become(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (o == self) return self;
    if (tagOf(self) != vm->tags.object || (tagOf(o) != vm->tags.object && !isNum(vm, o)))
        raise(vm, m, "become: a %s cannot become a %s", typeName(self).c_str(), typeName(o).c_str());
    freeSlots(self);
    copySlots(self, o);
    replaceProtos(self, protoList(o));
    D(self)->tag = tagOf(o);
    D(self)->data = D(o)->data;
    return self;
}

IoObject *o_shallowCopy(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    if (tagOf(self) != vm->tags.object) raise(vm, m, "Io Assertion 'shallowCopy doesn't work on primitives'");
    IoObject *c = allocObject(vm, vm->tags.object);
    replaceProtos(c, protoList(self));
    copySlots(c, self);
    return c;
}

IoObject *o_ownsSlots(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), D(self)->slots != nullptr); }

IoObject *o_memorySize(IoObject *self, IoObject *, IoObject *) {
    size_t n = sizeof(Cell) + (protoCount(self) + 1) * sizeof(IoObject *);
    if (PHash *h = D(self)->slots) n += sizeof(PHash) + h->capacity * sizeof(Slot);
    return num(V(self), double(n));
}

// Runs code in the receiver with the caller's context as a further proto.
IoObject *o_lexicalDo(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) == 0) return self;
    appendProto(self, locals);
    struct Undo {
        IoObject *self, *locals;
        ~Undo() { removeProto(self, locals); }
    } undo{self, locals};
    evalChain(vm, MSG(m)->args[0], self, self);
    return self;
}

// The locals may outlive the activation: its Call goes with them.
IoObject *o_thisLocalContext(IoObject *self, IoObject *locals, IoObject *) {
    if (hasFlag(locals, IOOBJECT_ISLOCALS)) callOfLocals(V(self), locals);
    return locals;
}
IoObject *o_thisMessage(IoObject *, IoObject *, IoObject *m) { return m; }

IoObject *o_returnIfNonNil(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    if (self == vm->ioNil) return self;
    vm->returnValue = self;
    vm->stopStatus = STOP_RETURN;
    return self;
}

// The activation of the method whose body (or a block made in it) runs with
// these locals; the scratch locals of an iterating method's body lead to the
// locals they inherit from.
bool methodFrame(Vm *vm, IoObject *locals, Frame &out) {
    for (size_t hops = 0; hops <= 2 * vm->frames.size() + 4; hops++) {
        auto it = std::find_if(vm->frames.rbegin(), vm->frames.rend(), [&](const Frame &f) { return f.locals == locals; });
        if (it == vm->frames.rend()) {
            IoObject **protos = D(locals)->protos;
            if (!protos || !*protos) return false;
            locals = *protos;
            continue;
        }
        IoObject *scope = BLOCK(it->block)->scope;
        if (!scope) {
            out = *it;
            return true;
        }
        locals = scope;
    }
    return false;
}

// The slot `name` looked up from the protos of `holder`, never in holder
// itself.
IoObject *lookupAbove(IoObject *holder, IoObject *name, IoObject **context) {
    setFlag(holder, IOOBJECT_HASDONELOOKUP, true);
    IoObject *found = nullptr;
    for (IoObject *p : protoList(holder))
        if (!hasFlag(p, IOOBJECT_HASDONELOOKUP) && (found = lookup(p, name, context))) break;
    setFlag(holder, IOOBJECT_HASDONELOOKUP, false);
    return found;
}

// Sends m on behalf of the method in frame f, found above the object holding
// that method; its arguments are evaluated in `sender`.
IoObject *sendAbove(Vm *vm, const Frame &f, IoObject *m, IoObject *sender, const char *what) {
    IoObject *context = nullptr;
    IoObject *v = lookupAbove(f.context, MSG(m)->name, &context);
    if (!v)
        raise(vm, m, "%s %s slot %s not found", typeName(f.target).c_str(), what, std::string(nameOf(m)).c_str());
    if (!hasFlag(v, IOOBJECT_ISACTIVATABLE)) return v;
    return activate(vm, v, f.target, sender, m, context);
}

IoObject *o_super(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) == 0) raise(vm, m, "%s super requires an argument", typeName(self).c_str());
    Frame f;
    if (!methodFrame(vm, locals, f)) raise(vm, m, "super must be called from a method");
    return sendAbove(vm, f, MSG(m)->args[0], locals, "super");
}

IoObject *o_resend(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    Frame f;
    if (!methodFrame(vm, locals, f)) raise(vm, m, "resend must be called from a method");
    return sendAbove(vm, f, f.message, f.sender, "resend");
}

IoObject *o_ancestorWithSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *context = nullptr;
    return lookupAbove(self, argSym(vm, m, locals, 0), &context) ? context : nil(vm);
}

IoObject *o_contextWithSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *context = nullptr;
    return lookup(self, argSym(vm, m, locals, 0), &context) ? context : nil(vm);
}

// A message made activatable runs in the receiver, with no locals of its own.
void *messageActivate(void *value, void *target, void *, void *, void *) {
    IoObject *msg = static_cast<IoObject *>(value), *t = static_cast<IoObject *>(target);
    Vm *vm = vmOf(msg);
    retain(vm, msg);  // it runs even if the slot holding it is replaced
    return evalChain(vm, msg, t, t);
}

IoObject *o_inlineMethod(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) == 0) return nil(vm);
    vm->tags.message->activateFunc = messageActivate;
    IoObject *code = MSG(m)->args[0];
    setFlag(code, IOOBJECT_ISACTIVATABLE, true);
    return code;
}

// doFile with the path taken from the folder of the calling file.
IoObject *o_doRelativeFile(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string path(sv(argSeq(vm, m, locals, 0)));
    std::string from = MSG(m)->label ? std::string(sv(MSG(m)->label)) : "";
    size_t slash = from.rfind('/');
    if (!path.empty() && path[0] != '/' && slash != std::string::npos) path = from.substr(0, slash + 1) + path;
    return doFile(vm, path, self, m, false);
}

// An activatable plain object runs its `activate` slot when read from a slot.
void *objectActivate(void *value, void *, void *locals, void *m, void *) {
    IoObject *o = static_cast<IoObject *>(value);
    Vm *vm = vmOf(o);
    IoObject *context = nullptr;
    IoObject *act = lookup(o, vm->sym.activate, &context);
    if (!act || !hasFlag(act, IOOBJECT_ISACTIVATABLE)) return o;
    return activate(vm, act, o, static_cast<IoObject *>(locals), static_cast<IoObject *>(m), context);
}

}  // namespace

IoObject *o_doFileImpl(IoObject *self, IoObject *locals, IoObject *m);

void initObject(Vm *vm) {
    IoObject *o = vm->objectProto;
    addMethods(o, {
        {"clone", o_clone}, {"cloneWithoutInit", o_cloneWithoutInit}, {"self", o_self}, {"proto", o_proto},
        {"protos", o_protos}, {"appendProto", o_appendProto}, {"prependProto", o_prependProto},
        {"setProto", o_setProto}, {"setProtos", o_setProtos}, {"removeProto", o_removeProto},
        {"removeAllProtos", o_removeAllProtos}, {"slotNames", o_slotNames}, {"slotValues", o_slotValues},
        {"getSlot", o_getSlot}, {"getLocalSlot", o_getLocalSlot}, {"setSlot", o_setSlot},
        {"setSlotWithType", o_setSlotWithType}, {"updateSlot", o_updateSlot}, {"newSlot", o_newSlot},
        {"hasSlot", o_hasSlot}, {"hasLocalSlot", o_hasLocalSlot}, {"removeSlot", o_removeSlot},
        {"removeAllSlots", o_removeAllSlots}, {"method", o_method}, {"block", o_block}, {"do", o_do},
        {"doString", o_doString}, {"doMessage", o_doMessage}, {"doFile", o_doFileImpl}, {"perform", o_perform},
        {"performWithArgList", o_performWithArgList}, {"", o_evalArg}, {"evalArg", o_evalArgRequired}, {"if", o_if},
        {"while", o_while}, {"loop", o_loop}, {"for", o_for}, {"break", o_break}, {"continue", o_continue},
        {"return", o_return}, {"try", o_try}, {"ifNil", o_ifNil}, {"ifNonNil", o_ifNonNil},
        {"isNil", o_isNil}, {"isTrue", o_isTrue}, {"not", o_not}, {"and", o_and}, {"&&", o_and},
        {"or", o_or}, {"||", o_or}, {"write", o_write}, {"writeln", o_writeln}, {"print", o_print},
        {"println", o_println}, {"==", o_eq}, {"!=", o_ne}, {"compare", o_compare},
        {"<", o_lt}, {">", o_gt}, {"<=", o_le}, {">=", o_ge}, {"isKindOf", o_isKindOf},
        {"uniqueId", o_uniqueId}, {"list", o_list}, {"message", o_message}, {"thisContext", o_thisContext},
        {"?", o_question}, {"exit", o_exit}, {"ancestors", o_ancestors}, {"foreachSlot", o_foreachSlot},
        {"isActivatable", o_isActivatable}, {"setIsActivatable", o_setIsActivatable}, {"switch", o_switch},
        {"-", o_negative}, {"isLocals", o_isLocals}, {"hasProto", o_hasProto}, {"setSlotsFrom", o_setSlotsFrom},
        {"asSimpleString", o_asSimpleString}, {"slotSummary", o_slotSummary}, {"asString", o_slotSummary},
        {"slotDescriptionMap", o_slotDescriptionMap}, {"uniqueHexId", o_uniqueHexId}, {"type", o_type},
        {"isIdenticalTo", o_isIdenticalTo}, {"..", o_dotdot}, {"argIsActivationRecord", o_false},
        {"argIsCall", o_argIsCall}, {"become", o_become}, {"init", o_self},
        {"evalArgAndReturnSelf", o_evalArgAndReturnSelf}, {"evalArgAndReturnNil", o_evalArgAndReturnNil},
        {"hasDirtySlot", o_false}, {"markClean", o_self}, {"ifError", o_self}, {"returnIfError", o_self},
        {"raiseIfError", o_self}, {"ifNilEval", o_self}, {"ifNonNilEval", o_evalArg}, {"lexicalDo", o_lexicalDo},
        {"memorySize", o_memorySize}, {"ownsSlots", o_ownsSlots}, {"returnIfNonNil", o_returnIfNonNil},
        {"shallowCopy", o_shallowCopy}, {"thisLocalContext", o_thisLocalContext}, {"thisMessage", o_thisMessage},
        {"super", o_super}, {"resend", o_resend}, {"ancestorWithSlot", o_ancestorWithSlot},
        {"contextWithSlot", o_contextWithSlot}, {"inlineMethod", o_inlineMethod},
        {"doRelativeFile", o_doRelativeFile}, {"relativeDoFile", o_doRelativeFile},
    });
    CFUNC(slotGet(o, symbol(vm, "setSlot")))->slotOp = kSetSlot;
    CFUNC(slotGet(o, symbol(vm, "updateSlot")))->slotOp = kUpdateSlot;
    CFUNC(slotGet(o, symbol(vm, "")))->passesArg = true;
    CFUNC(slotGet(o, symbol(vm, "if")))->runsIf = true;
    vm->tags.object->activateFunc = objectActivate;
}

}  // namespace iovm
