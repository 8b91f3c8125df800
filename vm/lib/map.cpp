// Map: symbol keys to values, in insertion order.
#include "vm.hpp"

namespace iovm {

namespace {

void mapFree(void *p) { delete MAP(static_cast<IoObject *>(p)); }

void mapMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    if (MapData *d = MAP(o)) {
        Vm *vm = vmOf(o);
        for (auto &kv : d->items) {
            markNullable(vm, kv.first);
            markNullable(vm, kv.second);
        }
    }
}

void *mapClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *m = allocObject(vm, vm->tags.map);
    setProtos(m, {proto});
    setDataPtr(m, new MapData(MAP(proto) ? *MAP(proto) : MapData{}));
    return m;
}

// Removed items leave a null key behind; they are squeezed out once they
// outnumber the live ones, so removal costs O(1) amortised.
void compact(MapData *d) {
    size_t j = 0;
    for (auto &kv : d->items)
        if (kv.first) d->items[j++] = kv;
    d->items.resize(j);
    for (size_t i = 0; i < j; i++) d->index.set(d->items[i].first, i);
}

Vm *V(IoObject *o) { return vmOf(o); }

IoObject *mapGet(IoObject *map, IoObject *key) {
    MapData *d = MAP(map);
    size_t *i = d->index.find(key);
    return i ? d->items[*i].second : nullptr;
}

bool mapRemove(IoObject *map, IoObject *key) {
    MapData *d = MAP(map);
    size_t *i = d->index.find(key);
    if (!i) return false;
    d->items[*i] = {nullptr, nullptr};
    d->index.erase(key);
    if (d->index.empty()) d->items.clear();
    else if (d->items.size() - d->index.size() > d->index.size()) compact(d);
    return true;
}

IoObject *p_at(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = mapGet(self, argSym(vm, m, locals, 0));
    if (v) return v;
    return argCount(m) > 1 ? argAt(vm, m, locals, 1) : nil(vm);
}

IoObject *p_atPut(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *k = argSym(vm, m, locals, 0);
    mapPut(self, k, argAt(vm, m, locals, 1));
    return self;
}

IoObject *p_atIfAbsentPut(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *k = argSym(vm, m, locals, 0);
    if (IoObject *v = mapGet(self, k)) return v;
    IoObject *v = argAt(vm, m, locals, 1);
    mapPut(self, k, v);
    return v;
}

IoObject *p_hasKey(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return boolean(vm, mapGet(self, argSym(vm, m, locals, 0)) != nullptr);
}

IoObject *keyList(Vm *vm, IoObject *self) {
    IoObject *l = newList(vm);
    LIST(l)->reserve(MAP(self)->index.size());
    for (auto &kv : MAP(self)->items)
        if (kv.first) LIST(l)->push_back(kv.first);
    return l;
}

IoObject *valueList(Vm *vm, IoObject *self) {
    IoObject *l = newList(vm);
    LIST(l)->reserve(MAP(self)->index.size());
    for (auto &kv : MAP(self)->items)
        if (kv.first) LIST(l)->push_back(kv.second);
    return l;
}

IoObject *p_hasValue(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argAt(vm, m, locals, 0);
    IoObject *values = valueList(vm, self);
    for (IoObject *x : *LIST(values))
        if (equalObjects(vm, x, v)) return vm->ioTrue;
    return vm->ioFalse;
}

IoObject *p_removeAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    mapRemove(self, argSym(vm, m, locals, 0));
    return self;
}

IoObject *p_keys(IoObject *self, IoObject *, IoObject *) { return keyList(V(self), self); }
IoObject *p_values(IoObject *self, IoObject *, IoObject *) { return valueList(V(self), self); }
IoObject *p_size(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(MAP(self)->index.size())); }
IoObject *p_isEmpty(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), MAP(self)->index.empty()); }

IoObject *p_removeAll(IoObject *self, IoObject *, IoObject *) {
    MAP(self)->items.clear();
    MAP(self)->index.clear();
    return self;
}

// Iterates (key, value, body) or (value, body) over a snapshot of the items.
template <typename F>
void eachItem(Vm *vm, IoObject *self, IoObject *locals, IoObject *m, F &&f) {
    int n = argCount(m);
    if (n < 2) raise(vm, m, "'%.*s' requires 2 or 3 arguments", int(nameOf(m).size()), nameOf(m).data());
    IoObject *kName = n >= 3 ? MSG(MSG(m)->args[0])->name : nullptr;
    IoObject *vName = MSG(MSG(m)->args[size_t(n - 2)])->name;
    IoObject *snapshot = newList(vm);
    for (auto &kv : MAP(self)->items) {
        if (!kv.first) continue;
        LIST(snapshot)->push_back(kv.first);
        LIST(snapshot)->push_back(kv.second);
    }
    ListData &items = *LIST(snapshot);
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        RetainScope rs(vm);
        if (kName) slotSet(locals, kName, items[i]);
        slotSet(locals, vName, items[i + 1]);
        IoObject *r = argAt(vm, m, locals, n - 1);
        bool stop = loopEnds(vm, r);
        f(items[i], items[i + 1], r);
        if (stop) break;
    }
}

IoObject *p_foreach(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *result = nil(vm);
    eachItem(vm, self, locals, m, [&](IoObject *, IoObject *, IoObject *r) { result = r; });
    return result;
}

IoObject *p_map(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *out = newList(vm);
    eachItem(vm, self, locals, m, [&](IoObject *, IoObject *, IoObject *r) { LIST(out)->push_back(r); });
    return out;
}

IoObject *p_select(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *out = newMap(vm);
    eachItem(vm, self, locals, m, [&](IoObject *k, IoObject *v, IoObject *r) {
        if (truthy(vm, r)) mapPut(out, k, v);
    });
    return out;
}

IoObject *p_asList(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *out = newList(vm);
    for (auto &kv : MAP(self)->items)
        if (kv.first) LIST(out)->push_back(newList(vm, {kv.first, kv.second}));
    return out;
}

IoObject *p_asObject(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *o = newObject(vm, vm->objectProto);
    for (auto &kv : MAP(self)->items)
        if (kv.first) slotSet(o, kv.first, kv.second);
    return o;
}

IoObject *p_asString(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    checkStack(vm);  // a map may contain itself
    std::string out = "Map(";
    IoObject *keys = keyList(vm, self), *values = valueList(vm, self);
    RetainScope rs(vm);
    for (size_t i = 0; i < LIST(keys)->size(); i++) {
        if (i) out += ", ";
        out += std::string(sv((*LIST(keys))[i])) + ": " + asString(vm, (*LIST(values))[i]);
        rs.reset();
    }
    out += ")";
    return newSeq(vm, out, true);
}

IoObject *p_with(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *out = newMap(vm);
    setProtos(out, {self});
    for (int i = 0; i + 1 < argCount(m); i += 2) {
        IoObject *k = argSym(vm, m, locals, i);
        mapPut(out, k, argAt(vm, m, locals, i + 1));
    }
    return out;
}

}  // namespace

IoObject *newMap(Vm *vm) {
    IoObject *m = allocObject(vm, vm->tags.map);
    setProtos(m, {vm->mapProto});
    setDataPtr(m, new MapData());
    return m;
}

void mapPut(IoObject *map, IoObject *key, IoObject *value) {
    MapData *d = MAP(map);
    if (size_t *i = d->index.find(key)) {
        d->items[*i].second = value;
        return;
    }
    d->index.set(key, d->items.size());
    d->items.emplace_back(key, value);
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::map>;

void initMap(Vm *vm) {
    vm->tags.map = newTag(vm, "Map", mapClone, mapFree, mapMark);
    IoObject *mp = allocObject(vm, vm->tags.map);
    setProtos(mp, {vm->objectProto});
    setDataPtr(mp, new MapData());
    vm->mapProto = mp;
    slotSet(mp, vm->sym.type, symbol(vm, "Map"));
    addMethods(mp, {
        {"at", T<p_at>}, {"atPut", T<p_atPut>}, {"atIfAbsentPut", T<p_atIfAbsentPut>}, {"hasKey", T<p_hasKey>},
        {"hasValue", T<p_hasValue>}, {"removeAt", T<p_removeAt>}, {"keys", T<p_keys>}, {"values", T<p_values>},
        {"size", T<p_size>}, {"isEmpty", T<p_isEmpty>}, {"removeAll", T<p_removeAll>}, {"empty", T<p_removeAll>},
        {"foreach", T<p_foreach>}, {"map", T<p_map>}, {"select", T<p_select>}, {"asList", T<p_asList>},
        {"asObject", T<p_asObject>}, {"asString", T<p_asString>}, {"with", T<p_with>},
    });
    slotSet(vm->core, symbol(vm, "Map"), mp);
}

}  // namespace iovm
