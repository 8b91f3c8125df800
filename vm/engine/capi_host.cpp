// The rest of the Io VM's C interface that embedders use: slots, messages,
// Lists, Maps, roots held by the host, and the callback context.
#include "eval.hpp"

#include <unordered_map>

using namespace iovm;

namespace {

// Objects the host retains, counted, and the marks of its retain pools. They
// live in an object registered with the state, so the collector marks them
// and freeing the state frees them.
struct HostRoots {
    std::unordered_map<IoObject *, size_t> counts;
    std::vector<size_t> pools;
};

const char hostRootsKey = 0;

void hostRootsMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    Vm *vm = vmOf(o);
    for (auto &kv : static_cast<HostRoots *>(dataPtr(o))->counts) markObject(vm, kv.first);
}

void hostRootsFree(void *p) { delete static_cast<HostRoots *>(dataPtr(static_cast<IoObject *>(p))); }

HostRoots *hostRoots(Vm *vm) {
    void *key = const_cast<char *>(&hostRootsKey);
    auto it = vm->registeredProtos.find(key);
    if (it != vm->registeredProtos.end()) return static_cast<HostRoots *>(dataPtr(it->second));
    IoObject *o = allocObject(vm, newTag(vm, "HostRoots", nullptr, hostRootsFree, hostRootsMark));
    setDataPtr(o, new HostRoots);
    vm->registeredProtos[key] = o;
    return static_cast<HostRoots *>(dataPtr(o));
}

}  // namespace

extern "C" {

IoObject *IoObject_getSlot_(IoObject *self, IoSymbol *name) {
    IoObject *v = lookup(self, name);
    return v ? v : vmOf(self)->ioNil;
}

IoObject *IoObject_rawGetSlot_(IoObject *self, IoSymbol *name) { return lookup(self, name); }

void IoObject_removeSlot_(IoObject *self, IoSymbol *name) { slotRemove(self, name); }

IoMessage *IoMessage_newWithName_(void *state, IoSymbol *name) {
    return newMessage(VM(static_cast<IoState *>(state)), name, nullptr, 0);
}

void IoMessage_addCachedArg_(IoMessage *self, IoObject *value) {
    writeBarrier(self);
    MSG(self)->args.push_back(literalMessage(vmOf(self), value));
    messageChanged(self);
}

IoList *IoList_new(void *state) { return newList(VM(static_cast<IoState *>(state))); }

void IoList_rawAppend_(IoList *self, IoObject *value) { LIST(self)->push_back(value); }

IoObject *IoList_rawAt_(IoList *self, int i) {
    ListData *l = LIST(self);
    return i >= 0 && size_t(i) < l->size() ? (*l)[size_t(i)] : nullptr;
}

size_t IoList_rawSize(IoList *self) { return LIST(self)->size(); }

IoMap *IoMap_new(void *state) { return newMap(VM(static_cast<IoState *>(state))); }

void IoMap_rawAtPut(IoMap *self, IoSymbol *key, IoObject *value) { mapPut(self, key, value); }

IoObject *IoMap_rawAt(IoMap *self, IoSymbol *key) {
    MapData *d = MAP(self);
    size_t *i = d->index.find(key);
    return i ? d->items[*i].second : nullptr;
}

IoList *IoMap_rawKeys(IoMap *self) {
    std::vector<IoObject *> keys;
    for (auto &kv : MAP(self)->items)
        if (kv.first) keys.push_back(kv.first);
    return newList(vmOf(self), keys);
}

IoObject *IoState_retain_(IoState *state, IoObject *o) {
    if (o) ++hostRoots(VM(state))->counts[o];
    return o;
}

void IoState_stopRetaining_(IoState *state, IoObject *o) {
    auto &counts = hostRoots(VM(state))->counts;
    auto it = counts.find(o);
    if (it != counts.end() && --it->second == 0) counts.erase(it);
}

uintptr_t IoState_pushRetainPool(void *state) {
    Vm *vm = VM(static_cast<IoState *>(state));
    size_t mark = vm->retained.size();
    hostRoots(vm)->pools.push_back(mark);
    return mark;
}

void IoState_popRetainPool(void *state) {
    Vm *vm = VM(static_cast<IoState *>(state));
    auto &pools = hostRoots(vm)->pools;
    if (pools.empty()) return;
    // The outermost call may have let go of the pool's objects already.
    dropRetained(vm, pools.back());
    pools.pop_back();
}

void IoState_callbackContext_(IoState *state, void *context) { state->callbackContext = context; }

void *IoState_callbackContext(IoState *state) { return state->callbackContext; }

}  // extern "C"
