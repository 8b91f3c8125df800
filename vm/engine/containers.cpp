// Lists, Maps and Calls as the engine makes them: new values and their tags.
#include "fiber.hpp"

namespace iovm {

// ---- lists --------------------------------------------------------------------

static void listMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    // A list whose data isn't set has no items to walk or storage to count.
    if (ListData *l = LIST(o)) {
        Vm *vm = vmOf(o);
        // Storage is added as marking reaches a list, so the total grows only by containers that
        // are still reachable.
        vm->containerBytes += listStorage(l);
        for (IoObject *x : *l) markObject(vm, x);
    }
}

IoTag *newListTag(Vm *vm) { return newTag(vm, "List", cloneWithData<ListData>, freeData<ListData>, listMark); }

IoObject *newList(Vm *vm) { return newList(vm, {}); }

IoObject *newList(Vm *vm, const std::vector<IoObject *> &items) {
    IoObject *l = allocObject(vm, vm->tags.list);
    setProtos(l, {vm->listProto});
    setDataPtr(l, new ListData(items));
    return l;
}

// ---- maps ---------------------------------------------------------------------

static void mapMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    if (MapData *d = MAP(o)) {
        Vm *vm = vmOf(o);
        vm->containerBytes += mapStorage(d);
        for (auto &kv : d->items) {
            // Either half of an entry may be null, hence the null-tolerant mark.
            markNullable(vm, kv.first);
            markNullable(vm, kv.second);
        }
    }
}

IoTag *newMapTag(Vm *vm) { return newTag(vm, "Map", cloneWithData<MapData>, freeData<MapData>, mapMark); }

IoObject *newMap(Vm *vm) {
    IoObject *m = allocObject(vm, vm->tags.map);
    setProtos(m, {vm->mapProto});
    setDataPtr(m, new MapData());
    return m;
}

// items holds the entries in insertion order and index maps a key to its position there. With two
// entries stored, a new key is indexed as 2 and appended as items[2]; putting that key again only
// overwrites items[2].second, so its place in the order is kept.
void mapPut(IoObject *map, IoObject *key, IoObject *value) {
    MapData *d = MAP(map);
    if (size_t *i = d->index.find(key)) {
        d->items[*i].second = value;
        return;
    }
    // The size is read before the append, while it still equals the position the new entry will
    // get.
    d->index.set(key, d->items.size());
    d->items.emplace_back(key, value);
}

// ---- calls --------------------------------------------------------------------

static void callMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    CallData *c = CALL(o);
    if (!c) return;
    Vm *vm = vmOf(o);
    for (IoObject *x : {c->sender, c->message, c->target, c->slotContext, c->activated, c->coroutine}) markNullable(vm, x);
}

IoTag *newCallTag(Vm *vm) { return newTag(vm, "Call", cloneWithData<CallData>, freeData<CallData>, callMark); }

IoObject *newCall(Vm *vm, IoObject *sender, IoObject *message, IoObject *target, IoObject *slotContext,
                  IoObject *activated) {
    IoObject *c = allocObject(vm, vm->tags.call);
    setProtos(c, {vm->callProto});
    // The coroutine running at creation is recorded with the call, and callMark keeps it alive as
    // long as the call is.
    setDataPtr(c, new CallData{sender, message, target, slotContext, activated, 0, currentCoroutine(vm)});
    return c;
}

}  // namespace iovm
