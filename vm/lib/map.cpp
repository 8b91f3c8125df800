// Map: symbol keys to values, in insertion order.
#include "native.hpp"
#include "each.hpp"

namespace iovm {

// Implements the Map methods over a vector of key and value pairs, which holds the order, and an
// index from each live key to its position in that vector. The two must change together: a removal
// blanks its entry in the vector and drops the key from the index, so the index alone gives the
// size, and code that walks the vector skips null keys. Methods that run a caller's message per
// pair work on a flat snapshot list, so the body may alter the map. initMap registers them all on
// the Map proto, wrapped by what they do to the receiver.
std::string jsonItems(Vm *vm, IoObject *items, size_t per);

// A key for atPut: a Sequence, as a symbol.
IoObject *mapKey(Vm *vm, IoObject *m, IoObject *k) {
    if (!isSeq(vm, k))
        raise(vm, m, "argument 0 to method 'atPut' must be a Sequence, not a '%s'", typeName(k).c_str());
    // The index looks keys up as symbols, so a Sequence has to be converted before it is stored or
    // it would not match later lookups.
    return toSymbol(vm, k);
}

namespace {

// Removed items leave a null key behind; they are squeezed out once they
// outnumber the live ones, so removal costs O(1) amortised.
void compact(MapData *d) {
    // Live entries slide down in place. j never passes the read position, so nothing is
    // overwritten before it is read. Every position may have changed, so the index is rewritten
    // afterwards.
    size_t j = 0;
    for (auto &kv : d->items)
        if (kv.first) d->items[j++] = kv;
    d->items.resize(j);
    for (size_t i = 0; i < j; i++) d->index.set(d->items[i].first, i);
}

// Gives a null pointer for an absent key, which callers can tell apart from a key stored with nil.
IoObject *mapGet(IoObject *map, IoObject *key) {
    MapData *d = MAP(map);
    size_t *i = d->index.find(key);
    return i ? d->items[*i].second : nullptr;
}

bool mapRemove(IoObject *map, IoObject *key) {
    MapData *d = MAP(map);
    size_t *i = d->index.find(key);
    if (!i) return false;
    // The entry is blanked before the erase because i points into the index. The slot stays in
    // place so that the positions of later keys remain valid.
    d->items[*i] = {nullptr, nullptr};
    d->index.erase(key);
    // With 5 entries, the second removal leaves 2 holes against 3 live keys and nothing moves; the
    // third leaves 3 against 2 and compacts. An emptied map drops its holes at once.
    if (d->index.empty()) d->items.clear();
    else if (d->items.size() - d->index.size() > d->index.size()) compact(d);
    return true;
}

IoObject *map_at(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = mapGet(self, argSym(vm, m, locals, 0));
    if (v) return v;
    // The default is evaluated only when the key is missing.
    return argCount(m) > 1 ? argAt(vm, m, locals, 1) : nil(vm);
}

IoObject *map_atPut(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *k = argSym(vm, m, locals, 0);
    mapPut(self, k, argAt(vm, m, locals, 1));
    return self;
}

IoObject *map_atIfAbsentPut(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *k = argSym(vm, m, locals, 0);
    // A present key returns here, so the value argument is not evaluated and its side effects do
    // not happen.
    if (IoObject *v = mapGet(self, k)) return v;
    IoObject *v = argAt(vm, m, locals, 1);
    mapPut(self, k, v);
    return v;
}

IoObject *map_hasKey(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // A key whose value is nil still counts as present.
    return boolean(vm, mapGet(self, argSym(vm, m, locals, 0)) != nullptr);
}

IoObject *keyList(Vm *vm, IoObject *self) {
    IoObject *l = newList(vm);
    // The index size is the number of live keys; the vector's size would include holes.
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

IoObject *map_hasValue(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argAt(vm, m, locals, 0);
    // Compares against a copied list, so the loop does not depend on the map's vector staying put
    // during comparisons.
    IoObject *values = valueList(vm, self);
    RetainScope rs(vm);
    for (IoObject *x : *LIST(values)) {
        rs.reset();
        if (equalObjects(vm, x, v)) return vm->ioTrue;
    }
    return vm->ioFalse;
}

IoObject *map_removeAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    mapRemove(self, argSym(vm, m, locals, 0));
    return self;
}

IoObject *map_keys(IoObject *self, IoObject *, IoObject *) { return keyList(vmOf(self), self); }
IoObject *map_values(IoObject *self, IoObject *, IoObject *) { return valueList(vmOf(self), self); }
IoObject *map_size(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), double(MAP(self)->index.size())); }
IoObject *map_isEmpty(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), MAP(self)->index.empty()); }

IoObject *map_removeAll(IoObject *self, IoObject *, IoObject *) {
    // Both are cleared together, since a position left in the index would point past the end of
    // the vector.
    MAP(self)->items.clear();
    MAP(self)->index.clear();
    return self;
}

// A snapshot of the pairs: keys and values alternating, rooted.
IoObject *pairList(Vm *vm, IoObject *self) {
    IoObject *l = newList(vm);
    for (auto &kv : MAP(self)->items) {
        if (!kv.first) continue;
        LIST(l)->push_back(kv.first);
        LIST(l)->push_back(kv.second);
    }
    return l;
}

// Runs the last argument for each pair of a snapshot, with the key and the
// value set in the caller's locals under the names given (either may be
// absent); f(key, value, result) answers true to stop. Loop control: break
// stops, continue skips the pair, return leaves the caller.
template <typename F>
void eachPair(Vm *vm, IoObject *self, IoObject *locals, IoObject *m, IoObject *kName, IoObject *vName, F &&f) {
    // Pairs the body removes are still visited, and pairs it adds are not.
    IoObject *pairs = pairList(vm, self);
    RetainScope rs(vm);
    for (size_t i = 0; i + 1 < LIST(pairs)->size(); i += 2) {
        rs.reset();
        IoObject *k = (*LIST(pairs))[i], *v = (*LIST(pairs))[i + 1];
        // These slots are not restored afterwards, so the caller's locals keep the last visited
        // pair.
        if (kName) slotSet(locals, kName, k);
        if (vName) slotSet(locals, vName, v);
        IoObject *r = argAt(vm, m, locals, argCount(m) - 1);
        // Read right after the body has run and before f, so f never receives the result of a body
        // that was skipped or stopped.
        Flow flow = bodyFlow(vm);
        if (flow == Flow::skip) continue;
        if (flow == Flow::stop || f(k, v, r)) break;
    }
}

// Takes the name from the argument's message without evaluating it. The caller must have checked
// that i is below the argument count.
IoObject *argName(IoObject *m, int i) { return MSG(MSG(m)->args[size_t(i)])->name; }

IoObject *map_foreach(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int n = argCount(m);
    if (n < 2) raise(vm, m, "[Map foreach] requires 2 arguments\n");
    // The value name is always next to the body: with 2 arguments they are value and body, with 3
    // they are key, value and body.
    IoObject *kName = n >= 3 ? argName(m, 0) : nullptr;
    eachPair(vm, self, locals, m, kName, argName(m, n - 2), [](IoObject *, IoObject *, IoObject *) { return false; });
    return nil(vm);
}

IoObject *map_map(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) < 3) raise(vm, m, "argument 0 to method 'doMessage' must be a Message, not a 'nil'");
    IoObject *out = newList(vm);
    eachPair(vm, self, locals, m, argName(m, 0), argName(m, 1), [&](IoObject *, IoObject *, IoObject *r) {
        // A pair skipped by continue adds nothing, so the list can be shorter than the map.
        LIST(out)->push_back(r);
        return false;
    });
    return out;
}

// select and detect: (body), (key, body), (key, value, body).
template <typename F>
void eachTrue(Vm *vm, IoObject *self, IoObject *locals, IoObject *m, F &&f) {
    int n = argCount(m);
    if (n == 0) raise(vm, m, "missing argument");
    // Two arguments mean key and body here, unlike foreach, where the single name is for the
    // value.
    IoObject *kName = n >= 2 ? argName(m, 0) : nullptr;
    IoObject *vName = n >= 3 ? argName(m, 1) : nullptr;
    eachPair(vm, self, locals, m, kName, vName, [&](IoObject *k, IoObject *v, IoObject *r) {
        return truthy(vm, r) && f(k, v);
    });
}

IoObject *map_select(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *out = newMap(vm);
    eachTrue(vm, self, locals, m, [&](IoObject *k, IoObject *v) {
        mapPut(out, k, v);
        return false;
    });
    return out;
}

IoObject *map_detect(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *found = nil(vm);
    eachTrue(vm, self, locals, m, [&](IoObject *k, IoObject *v) {
        // The first match becomes a key and value list and ends the loop; without one the result
        // stays nil.
        found = newList(vm, {k, v});
        return true;
    });
    return found;
}

IoObject *map_addKeysAndValues(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *keys = argList(vm, m, locals, 0);
    IoObject *values = argList(vm, m, locals, 1);
    IoObject *ks = newList(vm, *LIST(keys)), *vs = newList(vm, *LIST(values));
    // Three keys with two values store nil under the third, and surplus values are ignored. A key
    // that is not a Sequence raises midway, with the earlier pairs already stored.
    for (size_t i = 0; i < LIST(ks)->size(); i++)
        mapPut(self, mapKey(vm, m, (*LIST(ks))[i]), i < LIST(vs)->size() ? (*LIST(vs))[i] : nil(vm));
    return self;
}

IoObject *map_mergeInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (tagOf(o) != vm->tags.map) {
        send(vm, o, symbol(vm, "keys"));  // raises for anything without keys
        argTypeError(vm, m, 0, "Map", o);
    }
    // The snapshot is taken before any put, so merging a map into itself does not walk the vector
    // being written.
    IoObject *pairs = pairList(vm, o);
    for (size_t i = 0; i + 1 < LIST(pairs)->size(); i += 2) mapPut(self, (*LIST(pairs))[i], (*LIST(pairs))[i + 1]);
    return self;
}

IoObject *map_merge(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *out = cloneObject(self);
    // Makes the Map proto the clone's only proto, so the result does not inherit from the
    // receiver.
    setProtos(out, {vm->mapProto});
    return map_mergeInPlace(out, locals, m);
}

IoObject *map_reverseMap(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *out = newMap(vm);
    IoObject *pairs = pairList(vm, self);
    // Values become keys, so each must be a Sequence. If a and b both hold "x", "x" is put twice,
    // first with a and then with b.
    for (size_t i = 0; i + 1 < LIST(pairs)->size(); i += 2)
        mapPut(out, mapKey(vm, m, (*LIST(pairs))[i + 1]), (*LIST(pairs))[i]);
    return out;
}

IoObject *map_isNotEmpty(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), !MAP(self)->index.empty()); }

IoObject *map_asJson(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    std::string out = "{";
    // The 2 matches the snapshot's layout, in which each entry takes a key and a value.
    out += jsonItems(vm, pairList(vm, self), 2);
    out += '}';
    return newSeq(vm, out, true);
}

IoObject *map_asList(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *out = newList(vm);
    for (auto &kv : MAP(self)->items)
        if (kv.first) LIST(out)->push_back(newList(vm, {kv.first, kv.second}));
    return out;
}

IoObject *map_asObject(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *o = newObject(vm, vm->objectProto);
    // Keys are already symbols, so they serve directly as slot names on a plain Object.
    for (auto &kv : MAP(self)->items)
        if (kv.first) slotSet(o, kv.first, kv.second);
    return o;
}

IoObject *map_with(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *out = newMap(vm);
    for (int i = 0; i < argCount(m); i += 2) {
        // Each key is checked before its value is evaluated. With arguments "a", 1, "b" the last
        // key has no partner and gets nil.
        IoObject *k = mapKey(vm, m, argAt(vm, m, locals, i));
        mapPut(out, k, i + 1 < argCount(m) ? argAt(vm, m, locals, i + 1) : nil(vm));
    }
    return out;
}

}  // namespace

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::map>;
// Those that add keys to the receiver, whose growth the heap counts.
template <Fn F>
constexpr Fn G = T<countGrowth<F, MapData, MAP, mapStorage>>;

void initMap(Vm *vm) {
    // The tag has to exist before the proto is built with it.
    vm->tags.map = newMapTag(vm);
    IoObject *mp = newProto(vm, vm->tags.map, new MapData());
    vm->mapProto = mp;
    // G goes on the methods that put into the receiver. select, merge and reverseMap fill a new
    // map and take T, while with never reads the receiver's data and needs no tag check.
    addMethods(mp, {
        {"addKeysAndValues", G<map_addKeysAndValues>},
        {"asJson", T<map_asJson>},
        {"asList", T<map_asList>},
        {"asObject", T<map_asObject>},
        {"at", T<map_at>},
        {"atIfAbsentPut", G<map_atIfAbsentPut>},
        {"atPut", G<map_atPut>},
        {"detect", T<map_detect>},
        {"empty", T<map_removeAll>},
        {"foreach", T<map_foreach>},
        {"hasKey", T<map_hasKey>},
        {"hasValue", T<map_hasValue>},
        {"isEmpty", T<map_isEmpty>},
        {"isNotEmpty", T<map_isNotEmpty>},
        {"keys", T<map_keys>},
        {"map", T<map_map>},
        {"merge", T<map_merge>},
        {"mergeInPlace", G<map_mergeInPlace>},
        {"removeAll", T<map_removeAll>},
        {"removeAt", T<map_removeAt>},
        {"reverseMap", T<map_reverseMap>},
        {"select", T<map_select>},
        {"size", T<map_size>},
        {"values", T<map_values>},
        {"with", map_with},
    });
    slotSet(vm->core, symbol(vm, "Map"), mp);
}

}  // namespace iovm
