// List: a growable array of objects.
#include "vm.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

namespace iovm {

namespace {

void listFree(void *p) { delete LIST(static_cast<IoObject *>(p)); }

void listMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    if (ListData *l = LIST(o)) {
        Vm *vm = vmOf(o);
        for (IoObject *x : *l) markObject(vm, x);
    }
}

void *listClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *l = allocObject(vm, vm->tags.list);
    setProtos(l, {proto});
    setDataPtr(l, new ListData(LIST(proto) ? *LIST(proto) : ListData{}));
    return l;
}

Vm *V(IoObject *o) { return vmOf(o); }

size_t indexArg(Vm *vm, IoObject *self, IoObject *m, IoObject *locals, int i, bool allowEnd) {
    double d = argNum(vm, m, locals, i);
    size_t n = LIST(self)->size();
    if (d < 0) d += double(n);
    if (std::isnan(d) || d < 0 || d > double(n) || (!allowEnd && d == double(n)))
        raise(vm, m, "index %s out of bounds for a List of size %zu", formatNumber(argNum(vm, m, locals, i)).c_str(), n);
    return size_t(d);
}

IoObject *l_append(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    for (int i = 0; i < argCount(m); i++) LIST(self)->push_back(argAt(vm, m, locals, i));
    return self;
}

IoObject *l_prepend(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    for (int i = 0; i < argCount(m); i++) {
        IoObject *v = argAt(vm, m, locals, i);
        LIST(self)->insert(LIST(self)->begin() + i, v);
    }
    return self;
}

IoObject *l_appendSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    for (int i = 0; i < argCount(m); i++) {
        IoObject *o = argList(vm, m, locals, i);
        ListData copy = *LIST(o);
        LIST(self)->insert(LIST(self)->end(), copy.begin(), copy.end());
    }
    return self;
}

IoObject *l_pop(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    ListData *l = LIST(self);
    if (l->empty()) return nil(vm);
    IoObject *v = l->back();
    l->pop_back();
    retain(vm, v);
    return v;
}

IoObject *l_at(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double d = argNum(vm, m, locals, 0);
    ListData *l = LIST(self);
    if (d < 0) d += double(l->size());
    if (std::isnan(d) || d < 0 || d >= double(l->size())) return nil(vm);
    return (*l)[size_t(d)];
}

IoObject *l_atPut(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    size_t i = indexArg(vm, self, m, locals, 0, false);
    IoObject *v = argAt(vm, m, locals, 1);
    (*LIST(self))[i] = v;
    return self;
}

IoObject *l_atInsert(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    size_t i = indexArg(vm, self, m, locals, 0, true);
    IoObject *v = argAt(vm, m, locals, 1);
    LIST(self)->insert(LIST(self)->begin() + long(i), v);
    return self;
}

IoObject *l_removeAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    size_t i = indexArg(vm, self, m, locals, 0, false);
    IoObject *v = (*LIST(self))[i];
    LIST(self)->erase(LIST(self)->begin() + long(i));
    retain(vm, v);
    return v;
}

IoObject *l_remove(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    for (int a = 0; a < argCount(m); a++) {
        IoObject *v = argAt(vm, m, locals, a);
        // compares over a snapshot, then keeps the rest in one pass
        IoObject *snapshot = newList(vm, *LIST(self));
        ListData kept;
        for (IoObject *x : *LIST(snapshot))
            if (!equalObjects(vm, x, v)) kept.push_back(x);
        *LIST(self) = std::move(kept);
    }
    return self;
}

IoObject *l_removeFirst(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    ListData *l = LIST(self);
    if (l->empty()) return nil(vm);
    IoObject *v = l->front();
    l->erase(l->begin());
    retain(vm, v);
    return v;
}

IoObject *l_appendIfAbsent(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    for (int a = 0; a < argCount(m); a++) {
        IoObject *v = argAt(vm, m, locals, a);
        bool found = false;
        for (size_t i = 0; i < LIST(self)->size() && !found; i++) found = equalObjects(vm, (*LIST(self))[i], v);
        if (!found) LIST(self)->push_back(v);
    }
    return self;
}

IoObject *l_removeAll(IoObject *self, IoObject *, IoObject *) {
    LIST(self)->clear();
    return self;
}

IoObject *l_size(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(LIST(self)->size())); }
IoObject *l_isEmpty(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), LIST(self)->empty()); }

IoObject *l_first(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    ListData *l = LIST(self);
    if (argCount(m) > 0) {
        double n = argNum(vm, m, locals, 0);
        size_t k = n <= 0 ? 0 : std::min(l->size(), size_t(n));
        return newList(vm, ListData(l->begin(), l->begin() + long(k)));
    }
    return l->empty() ? nil(vm) : l->front();
}

IoObject *l_last(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    ListData *l = LIST(self);
    if (argCount(m) > 0) {
        double n = argNum(vm, m, locals, 0);
        size_t k = n <= 0 ? 0 : std::min(l->size(), size_t(n));
        return newList(vm, ListData(l->end() - long(k), l->end()));
    }
    return l->empty() ? nil(vm) : l->back();
}

IoObject *l_indexOf(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argAt(vm, m, locals, 0);
    for (size_t i = 0; i < LIST(self)->size(); i++)
        if (equalObjects(vm, (*LIST(self))[i], v)) return num(vm, double(i));
    return nil(vm);
}

IoObject *l_contains(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argAt(vm, m, locals, 0);
    for (size_t i = 0; i < LIST(self)->size(); i++)
        if (equalObjects(vm, (*LIST(self))[i], v)) return vm->ioTrue;
    return vm->ioFalse;
}

}  // namespace

// True when the single argument of an iterating method names a Block to call
// (`block(...)`, or a name whose value in the sender is a plain Block) rather
// than a message to send to each item (`map(* 2)`, `select(isEven)`).
bool blockArgument(Vm *vm, IoObject *arg, IoObject *locals) {
    Msg *am = MSG(arg);
    if (am->next || am->cached) return false;
    std::string_view name = sv(am->name);
    if (name == "block" || name == "method") return true;
    if (!am->args.empty()) return false;
    IoObject *v = lookup(locals, am->name);
    return v && tagOf(v) == vm->tags.block && !hasFlag(v, IOOBJECT_ISACTIVATABLE);
}

namespace {

// Runs the body of an iterating method for each item: the forms
// (value, body), (index, value, body), (block) and (message sent to the item).
struct Each {
    Vm *vm;
    IoObject *m, *locals;
    IoObject *indexName = nullptr, *valueName = nullptr, *block = nullptr, *itemMessage = nullptr;
    int bodyArg = 0;

    Each(Vm *v, IoObject *msg, IoObject *l) : vm(v), m(msg), locals(l) {
        int n = argCount(m);
        if (n == 1) {
            if (blockArgument(vm, MSG(m)->args[0], locals)) {
                block = argAt(vm, m, locals, 0);
                if (tagOf(block) != vm->tags.block) argTypeError(vm, m, 0, "Block", block);
            } else {
                itemMessage = MSG(m)->args[0];
            }
        } else if (n == 2) {
            valueName = MSG(MSG(m)->args[0])->name;
            bodyArg = 1;
        } else if (n >= 3) {
            indexName = MSG(MSG(m)->args[0])->name;
            valueName = MSG(MSG(m)->args[1])->name;
            bodyArg = 2;
        } else {
            raise(vm, m, "'%.*s' requires arguments", int(nameOf(m).size()), nameOf(m).data());
        }
    }

    IoObject *run(size_t index, IoObject *value) {
        if (block) {
            BlockData *b = BLOCK(block);
            if (b->argNames.size() >= 2) return callBlock(vm, block, {num(vm, double(index)), value});
            return callBlock(vm, block, {value});
        }
        if (itemMessage) {
            IoObject *r = evalChain(vm, itemMessage, locals, value);
            retain(vm, r);
            return r;
        }
        if (indexName) slotSet(locals, indexName, num(vm, double(index)));
        slotSet(locals, valueName, value);
        return argAt(vm, m, locals, bodyArg);
    }

    // True when the loop must stop; consumes break (its value goes to
    // *result) and continue.
    bool stop(IoObject **result = nullptr) {
        IoObject *ignored = nullptr;
        return loopEnds(vm, result ? *result : ignored);
    }
};

IoObject *l_foreach(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    Each each(vm, m, locals);
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    for (size_t i = 0; i < LIST(self)->size(); i++) {
        rs.reset();
        result = each.run(i, (*LIST(self))[i]);
        if (each.stop(&result)) break;
    }
    return result;
}

IoObject *l_reverseForeach(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    Each each(vm, m, locals);
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    for (size_t i = LIST(self)->size(); i-- > 0;) {
        if (i >= LIST(self)->size()) continue;
        rs.reset();
        result = each.run(i, (*LIST(self))[i]);
        if (each.stop(&result)) break;
    }
    return result;
}

IoObject *l_map(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    Each each(vm, m, locals);
    IoObject *out = newList(vm);
    for (size_t i = 0; i < LIST(self)->size(); i++) {
        RetainScope rs(vm);
        IoObject *v = each.run(i, (*LIST(self))[i]);
        LIST(out)->push_back(v);
        if (each.stop()) break;
    }
    return out;
}

IoObject *filter(IoObject *self, IoObject *locals, IoObject *m, bool keep) {
    Vm *vm = V(self);
    Each each(vm, m, locals);
    IoObject *out = newList(vm);
    for (size_t i = 0; i < LIST(self)->size(); i++) {
        RetainScope rs(vm);
        IoObject *item = (*LIST(self))[i];
        retain(vm, item);  // the body may remove it from the list
        if (truthy(vm, each.run(i, item)) == keep) LIST(out)->push_back(item);
        if (each.stop()) break;
    }
    return out;
}

IoObject *l_select(IoObject *self, IoObject *locals, IoObject *m) { return filter(self, locals, m, true); }
IoObject *l_reject(IoObject *self, IoObject *locals, IoObject *m) { return filter(self, locals, m, false); }

IoObject *l_detect(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    Each each(vm, m, locals);
    for (size_t i = 0; i < LIST(self)->size(); i++) {
        RetainScope rs(vm);
        IoObject *item = (*LIST(self))[i];
        retain(vm, item);  // the body may remove it from the list
        if (truthy(vm, each.run(i, item))) return item;
        if (each.stop()) break;
    }
    return nil(vm);
}

IoObject *l_reduce(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int n = argCount(m);
    if (n == 0) raise(vm, m, "reduce requires arguments");
    // a snapshot: the body may change the list
    IoObject *snapshot = newList(vm, *LIST(self));
    const ListData &items = *LIST(snapshot);
    bool named = n >= 3;
    bool hasInitial = named ? n >= 4 : n == 2;
    IoObject *acc;
    size_t start = 0;
    if (hasInitial) {
        acc = argAt(vm, m, locals, named ? 3 : 1);
    } else {
        if (items.empty()) return nil(vm);
        acc = items[0];
        start = 1;
    }
    IoObject *block = nullptr, *opName = nullptr;
    if (!named) {
        if (blockArgument(vm, MSG(m)->args[0], locals)) {
            block = argAt(vm, m, locals, 0);
            if (tagOf(block) != vm->tags.block) argTypeError(vm, m, 0, "Block", block);
        } else {
            opName = MSG(MSG(m)->args[0])->name;  // reduce(+): send it to the accumulator
        }
    }
    IoObject *accName = named ? MSG(MSG(m)->args[0])->name : nullptr;
    IoObject *xName = named ? MSG(MSG(m)->args[1])->name : nullptr;
    RetainScope rs(vm);
    for (size_t i = start; i < items.size(); i++) {
        IoObject *next;
        if (block) {
            next = callBlock(vm, block, {acc, items[i]});
        } else if (opName) {
            next = sendWith(vm, acc, opName, {items[i]});
        } else {
            slotSet(locals, accName, acc);
            slotSet(locals, xName, items[i]);
            next = argAt(vm, m, locals, 2);
        }
        rs.reset();
        retain(vm, next);
        acc = next;
    }
    return acc;
}

// Sorts the list's items; the list gets the sorted items, whatever the
// comparisons did to it meanwhile.
void sortItems(Vm *vm, IoObject *list, IoObject *block) {
    ListData items = *LIST(list);
    sortObjects(vm, items, [&](IoObject *a, IoObject *b) {
        if (block) return truthy(vm, callBlock(vm, block, {a, b}));
        return compareObjects(vm, a, b) < 0;
    });
    *LIST(list) = std::move(items);
}

IoObject *blockArg(Vm *vm, IoObject *m, IoObject *locals) {
    IoObject *block = argAt(vm, m, locals, 0);
    if (tagOf(block) != vm->tags.block) argTypeError(vm, m, 0, "Block", block);
    return block;
}

IoObject *l_sort(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *out = newList(vm, *LIST(self));
    sortItems(vm, out, nullptr);
    return out;
}

IoObject *l_sortInPlace(IoObject *self, IoObject *, IoObject *) {
    sortItems(V(self), self, nullptr);
    return self;
}

IoObject *l_sortBy(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *block = blockArg(vm, m, locals);
    IoObject *out = newList(vm, *LIST(self));
    sortItems(vm, out, block);
    return out;
}

IoObject *l_sortInPlaceBy(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    sortItems(vm, self, blockArg(vm, m, locals));
    return self;
}

IoObject *l_reverse(IoObject *self, IoObject *, IoObject *) {
    ListData items(LIST(self)->rbegin(), LIST(self)->rend());
    return newList(V(self), items);
}

IoObject *l_reverseInPlace(IoObject *self, IoObject *, IoObject *) {
    std::reverse(LIST(self)->begin(), LIST(self)->end());
    return self;
}

// Text of the items' asString joined by sep, over a snapshot of the list.
std::string joined(Vm *vm, IoObject *self, std::string_view sep) {
    checkStack(vm);  // a list may contain itself
    IoObject *keep = newList(vm, *LIST(self));
    const ListData &items = *LIST(keep);
    std::string out;
    RetainScope rs(vm);
    for (size_t i = 0; i < items.size(); i++) {
        if (i) out += sep;
        out += asString(vm, items[i]);
        rs.reset();
    }
    return out;
}

IoObject *l_join(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string sep = argCount(m) > 0 ? std::string(sv(argSeq(vm, m, locals, 0))) : "";
    return newSeq(vm, joined(vm, self, sep), true);
}

IoObject *l_slice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    ListData *l = LIST(self);
    long n = long(l->size());
    auto clamp = [&](double d) {
        long i = std::isnan(d) ? 0 : d < -1e15 ? -n - 1 : d > 1e15 ? n : long(d);
        if (i < 0) i += n;
        return std::clamp(i, 0L, n);
    };
    long b = clamp(argNum(vm, m, locals, 0));
    long e = argCount(m) > 1 ? clamp(argNum(vm, m, locals, 1)) : n;
    if (e < b) e = b;
    return newList(vm, ListData(l->begin() + b, l->begin() + e));
}

IoObject *l_copy(IoObject *self, IoObject *, IoObject *) { return newList(V(self), *LIST(self)); }

IoObject *numericFold(IoObject *self, IoObject *m, int kind) {
    Vm *vm = V(self);
    ListData items = *LIST(self);
    if (items.empty()) return kind == 0 ? num(vm, 0) : nil(vm);
    double acc = kind == 0 || kind == 1 ? 0 : NAN;
    IoObject *best = nullptr;
    for (IoObject *x : items) {
        if (kind <= 1) {
            if (!isNum(vm, x)) raise(vm, m, "%.*s requires a List of Numbers", int(nameOf(m).size()), nameOf(m).data());
            acc += NUM(x);
        } else if (!best || (kind == 2 ? compareObjects(vm, x, best) < 0 : compareObjects(vm, x, best) > 0)) {
            best = x;
        }
    }
    if (kind == 0) return num(vm, acc);
    if (kind == 1) return num(vm, acc / double(items.size()));
    return best;
}

IoObject *l_sum(IoObject *self, IoObject *, IoObject *m) { return numericFold(self, m, 0); }
IoObject *l_average(IoObject *self, IoObject *, IoObject *m) { return numericFold(self, m, 1); }
IoObject *l_min(IoObject *self, IoObject *, IoObject *m) { return numericFold(self, m, 2); }
IoObject *l_max(IoObject *self, IoObject *, IoObject *m) { return numericFold(self, m, 3); }

IoObject *l_unique(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *snapshot = newList(vm, *LIST(self));
    IoObject *out = newList(vm);
    // numbers and sequences by value in hash sets; other objects by `==`
    std::unordered_set<double> numbers;
    std::unordered_set<std::string> texts;
    ListData others;
    for (IoObject *x : *LIST(snapshot)) {
        bool fresh;
        if (isNum(vm, x)) {
            fresh = numbers.insert(NUM(x)).second;
        } else if (isSeq(vm, x)) {
            fresh = texts.emplace(sv(x)).second;
        } else {
            fresh = true;
            for (IoObject *y : others)
                if (equalObjects(vm, x, y)) {
                    fresh = false;
                    break;
                }
            if (fresh) others.push_back(x);
        }
        if (fresh) LIST(out)->push_back(x);
    }
    return out;
}

void flattenInto(Vm *vm, IoObject *l, ListData &out, int depth) {
    if (depth > 10000) raise(vm, nullptr, "flatten: List nested too deeply");
    for (IoObject *x : *LIST(l)) {
        if (isList(vm, x)) flattenInto(vm, x, out, depth + 1);
        else out.push_back(x);
    }
}

IoObject *l_flatten(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    ListData out;
    flattenInto(vm, self, out, 0);
    return newList(vm, out);
}

IoObject *l_asString(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    return newSeq(vm, "list(" + joined(vm, self, ", ") + ")", true);
}

IoObject *l_eq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    checkStack(vm);
    IoObject *o = argAt(vm, m, locals, 0);
    if (!isList(vm, o)) return vm->ioFalse;
    ListData a = *LIST(self), b = *LIST(o);
    if (a.size() != b.size()) return vm->ioFalse;
    for (size_t i = 0; i < a.size(); i++)
        if (!equalObjects(vm, a[i], b[i])) return vm->ioFalse;
    return vm->ioTrue;
}

IoObject *l_with(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *out = newList(vm);
    setProtos(out, {self});
    for (int i = 0; i < argCount(m); i++) LIST(out)->push_back(argAt(vm, m, locals, i));
    return out;
}

IoObject *l_swapIndices(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    size_t a = indexArg(vm, self, m, locals, 0, false), b = indexArg(vm, self, m, locals, 1, false);
    std::swap((*LIST(self))[a], (*LIST(self))[b]);
    return self;
}

IoObject *l_preallocateToSize(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double n = argNum(vm, m, locals, 0);
    if (n > 0 && n < 1e8) LIST(self)->reserve(size_t(n));
    return self;
}

}  // namespace

IoObject *newList(Vm *vm) { return newList(vm, {}); }

IoObject *newList(Vm *vm, const std::vector<IoObject *> &items) {
    IoObject *l = allocObject(vm, vm->tags.list);
    setProtos(l, {vm->listProto});
    setDataPtr(l, new ListData(items));
    return l;
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::list>;

void initList(Vm *vm) {
    vm->tags.list = newTag(vm, "List", listClone, listFree, listMark);
    IoObject *lp = allocObject(vm, vm->tags.list);
    setProtos(lp, {vm->objectProto});
    setDataPtr(lp, new ListData());
    vm->listProto = lp;
    slotSet(lp, vm->sym.type, symbol(vm, "List"));
    addMethods(lp, {
        {"append", T<l_append>}, {"push", T<l_append>}, {"prepend", T<l_prepend>}, {"appendSeq", T<l_appendSeq>},
        {"pop", T<l_pop>}, {"removeLast", T<l_pop>}, {"removeFirst", T<l_removeFirst>},
        {"appendIfAbsent", T<l_appendIfAbsent>}, {"sortInPlaceBy", T<l_sortInPlaceBy>}, {"at", T<l_at>}, {"atPut", T<l_atPut>}, {"atInsert", T<l_atInsert>}, {"removeAt", T<l_removeAt>},
        {"remove", T<l_remove>}, {"removeAll", T<l_removeAll>}, {"empty", T<l_removeAll>}, {"size", T<l_size>},
        {"isEmpty", T<l_isEmpty>}, {"first", T<l_first>}, {"last", T<l_last>}, {"indexOf", T<l_indexOf>},
        {"contains", T<l_contains>}, {"foreach", T<l_foreach>}, {"reverseForeach", T<l_reverseForeach>},
        {"map", T<l_map>}, {"select", T<l_select>}, {"reject", T<l_reject>}, {"detect", T<l_detect>},
        {"reduce", T<l_reduce>}, {"sort", T<l_sort>}, {"sortInPlace", T<l_sortInPlace>}, {"sortBy", T<l_sortBy>},
        {"reverse", T<l_reverse>}, {"reverseInPlace", T<l_reverseInPlace>}, {"join", T<l_join>}, {"slice", T<l_slice>},
        {"exSlice", T<l_slice>}, {"copy", T<l_copy>}, {"sum", T<l_sum>}, {"average", T<l_average>}, {"min", T<l_min>},
        {"max", T<l_max>}, {"unique", T<l_unique>}, {"flatten", T<l_flatten>}, {"asString", T<l_asString>}, {"==", T<l_eq>},
        {"with", T<l_with>}, {"swapIndices", T<l_swapIndices>}, {"preallocateToSize", T<l_preallocateToSize>},
    });
    slotSet(vm->core, symbol(vm, "List"), lp);
}

}  // namespace iovm
