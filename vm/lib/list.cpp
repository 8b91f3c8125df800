// List: a growable array of objects.
#include "native.hpp"
#include "each.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

namespace iovm {

// Defined outside this unit; initList calls it last, once List is stored in core.
void initRange(Vm *vm);
IoObject *mapKey(Vm *vm, IoObject *m, IoObject *k);
// Declared ahead because list_asJson uses it before its definition near the end. It sits outside
// the unnamed namespace, so it has external linkage.
std::string jsonItems(Vm *vm, IoObject *items, size_t per);

namespace {

// Counts the arguments in the message without evaluating them, so the failure comes before any
// argument expression has run. The text goes through "%s", so a percent sign in it would not be
// read as a format.
void requireArgs(Vm *vm, IoObject *m, const char *text = "requires at least one argument") {
    if (argCount(m) == 0) raiseAssertion(vm, m, "%s", text);
}

// A rooted copy of the receiver's items, for walks whose callbacks may change it.
IoObject *snapshot(Vm *vm, IoObject *l) { return newList(vm, *LIST(l)); }

// d, truncated, as an index of the list as it is now (size included when
// allowEnd).
size_t checkIndex(Vm *vm, IoObject *self, IoObject *m, double d, bool allowEnd) {
    // The range test is done in double before the cast, so huge values cannot wrap around, and !(d
    // >= 0) also turns away NaN. Negative indexes raise here, unlike in itemAt. With 3 items, 2.9
    // truncates to 2 and passes, while 3 passes only with allowEnd, which raises the limit to 4.
    double n = double(LIST(self)->size());
    d = std::trunc(d);
    if (!(d >= 0) || d >= n + (allowEnd ? 1 : 0)) raise(vm, m, "index out of bounds\n");
    return size_t(d);
}

// Finds a value among a set of items by `==`: in constant time for Numbers,
// Sequences and objects compared by identity, one by one for items with an
// `==` of their own (kept in a rooted list).
struct Members {
    Vm *vm;
    // The three maps are filled with emplace, which leaves an existing entry alone, so when equal
    // items are added the index of the first one stays.
    std::unordered_map<double, size_t> numbers;
    std::unordered_map<std::string, size_t> texts;
    // Receives each added item whatever its kind, so an object is found by identity even where its
    // value would not match, such as a NaN.
    std::unordered_map<IoObject *, size_t> objects;
    // Holds only the items whose own `==` has to be run; find walks it two slots at a time.
    IoObject *others;  // alternating item, index
    IoObject *eqSym;

    explicit Members(Vm *v) : vm(v), others(newList(v)), eqSym(symbol(v, "==")) {}

    // True for a plain object whose `==`, found through lookup, is a C function, meaning no script
    // has replaced it. Such an item needs only the pointer map. An object with no `==` at all
    // gives false and is compared one by one.
    bool byIdentity(IoObject *x) {
        if (tagOf(x) != vm->tags.object) return false;
        IoObject *eq = lookup(x, eqSym);
        return eq && tagOf(eq) == vm->tags.cfunction;
    }

    // The caller chooses what index means: the position in a list for addAll, the argument number
    // for remove, the slot in counts for countItems. Adding 3 at index 0 and again at index 4
    // makes find answer 0.
    void add(IoObject *x, size_t index) {
        if (isNum(vm, x)) numbers.emplace(NUM(x), index);
        else if (isSeq(vm, x)) texts.emplace(std::string(sv(x)), index);
        else if (!byIdentity(x)) {
            // The item and its index go in as a pair, the index boxed as a Number because a List
            // holds only objects. find relies on this layout to read the index at i + 1.
            LIST(others)->push_back(x);
            LIST(others)->push_back(num(vm, double(index)));
        }
        objects.emplace(x, index);
    }

    // Index given to the first member `==` to x.
    std::optional<size_t> find(IoObject *x) {
        // Candidates come from the value maps, the identity map and the one-by-one list; consider
        // keeps the lowest index, so the answer does not depend on which of them matched first.
        std::optional<size_t> best;
        auto consider = [&](size_t i) { if (!best || i < *best) best = i; };
        if (isNum(vm, x)) {
            if (auto it = numbers.find(NUM(x)); it != numbers.end()) consider(it->second);
        } else if (isSeq(vm, x)) {
            if (auto it = texts.find(std::string(sv(x))); it != texts.end()) consider(it->second);
        }
        if (auto it = objects.find(x); it != objects.end()) consider(it->second);
        RetainScope rs(vm);
        for (size_t i = 0; i + 1 < LIST(others)->size(); i += 2) {
            // Drops what the previous comparison retained, so a long walk does not pile up
            // temporaries.
            rs.reset();
            size_t index = size_t(NUM((*LIST(others))[i + 1]));
            // A later member cannot improve on the best index so far, so its `==`, which may be
            // script with side effects, is not run.
            if (best && *best < index) continue;
            // The member is the left operand and x the right one, the same order indexOf uses.
            if (equalObjects(vm, (*LIST(others))[i], x)) consider(index);
        }
        return best;
    }

    bool contains(IoObject *x) { return find(x).has_value(); }

    void addAll(IoObject *list) {
        for (size_t i = 0; i < LIST(list)->size(); i++) add((*LIST(list))[i], i);
    }
};

// ---- adding and removing ----

IoObject *list_append(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    requireArgs(vm, m);
    // Each argument is evaluated before LIST(self) is read again, because its expression may
    // itself change this list and move the array. When a later argument raises, the values already
    // appended stay.
    for (int i = 0; i < argCount(m); i++) {
        IoObject *v = argAt(vm, m, locals, i);
        LIST(self)->push_back(v);
    }
    return self;
}

// Each argument goes to the very front in turn, so several end up in reverse: list(3) prepend(1,
// 2) gives list(2, 1, 3). Each insertion shifts the whole array.
IoObject *list_prepend(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    requireArgs(vm, m);
    for (int i = 0; i < argCount(m); i++) {
        IoObject *v = argAt(vm, m, locals, i);
        LIST(self)->insert(LIST(self)->begin(), v);
    }
    return self;
}

// Evaluates argument i and insists on a List other than the receiver. The second test is by
// identity, so a different list with equal items is accepted.
IoObject *listArg(Vm *vm, IoObject *self, IoObject *m, IoObject *locals, int i) {
    IoObject *o = argAt(vm, m, locals, i);
    if (!isList(vm, o)) raiseAssertion(vm, m, "requires List objects as arguments");
    if (o == self) raise(vm, m, "can't add a list to itself\n");
    return o;
}

// Lists are added one by one, so when a later argument is not a List the items of the earlier ones
// remain. With no arguments the receiver comes back unchanged.
IoObject *list_appendSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    for (int i = 0; i < argCount(m); i++) {
        IoObject *o = listArg(vm, self, m, locals, i);
        ListData copy = *LIST(o);
        LIST(self)->insert(LIST(self)->end(), copy.begin(), copy.end());
    }
    return self;
}

// Replaces the receiver's items with those of the argument and returns the receiver; itemCopy is
// the method that makes a new list. Copying a list onto itself changes nothing.
IoObject *list_copy(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (o == self) return self;
    if (!isList(vm, o)) raiseAssertion(vm, m, "requires List objects as arguments");
    *LIST(self) = *LIST(o);
    return self;
}

// Scans from the front and stops at the first item `==` to v; the callback answers true to end the
// walk. The result is empty when nothing matches. Since `==` may run script, the list can have
// changed by the time the index comes back, which insertNear allows for.
std::optional<size_t> indexOf(Vm *vm, IoObject *self, IoObject *v) {
    std::optional<size_t> found;
    forEachItem(vm, self, [&](size_t i, IoObject *x) {
        if (equalObjects(vm, x, v)) found = i;
        return found.has_value();
    });
    return found;
}

// The search is repeated after each append, so a value given twice is added once: list(1)
// appendIfAbsent(2, 2) gives list(1, 2).
IoObject *list_appendIfAbsent(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    for (int a = 0; a < argCount(m); a++) {
        IoObject *v = argAt(vm, m, locals, a);
        if (!indexOf(vm, self, v)) LIST(self)->push_back(v);
    }
    return self;
}

// An empty list answers nil instead of raising. Also registered as removeLast.
IoObject *list_pop(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    ListData *l = LIST(self);
    if (l->empty()) return nil(vm);
    IoObject *v = l->back();
    l->pop_back();
    return v;
}

// Answers nil on an empty list, as pop does, but the remaining items all move down one place, so
// the cost grows with the length.
IoObject *list_removeFirst(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    ListData *l = LIST(self);
    if (l->empty()) return nil(vm);
    IoObject *v = l->front();
    l->erase(l->begin());
    return v;
}

// The argument is evaluated before checkIndex reads the size, so the bound is that of the list as
// the argument expression left it. Negative indexes raise here, though `at` accepts them.
IoObject *list_removeAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    size_t i = checkIndex(vm, self, m, argNum(vm, m, locals, 0), false);
    IoObject *v = (*LIST(self))[i];
    LIST(self)->erase(LIST(self)->begin() + long(i));
    return v;
}

// Keeps the items no member is `==` to, in one pass over a snapshot.
void removeMembers(Vm *vm, IoObject *self, Members &members) {
    // Looking up a member may run a script's `==` that changes the receiver. The snapshot keeps
    // the walk valid and the items alive while kept, a plain vector, refers to them. The final
    // assignment overwrites whatever those comparisons did to the list.
    IoObject *items = snapshot(vm, self);
    ListData kept;
    for (IoObject *x : *LIST(items))
        if (!members.contains(x)) kept.push_back(x);
    *LIST(self) = std::move(kept);
}

// All arguments are evaluated before anything is removed, and each item equal to one of them goes,
// not just the first: list(1, 2, 1) remove(1) gives list(2).
IoObject *list_remove(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    requireArgs(vm, m);
    Members members(vm);
    for (int a = 0; a < argCount(m); a++) members.add(argAt(vm, m, locals, a), size_t(a));
    removeMembers(vm, self, members);
    return self;
}

IoObject *list_removeSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (!isList(vm, o)) {
        // An argument that is not a List is converted: through asList when it has that slot,
        // otherwise through foreach sent without arguments. Either answer must be a List, or the
        // type error is raised.
        IoObject *asList = symbol(vm, "asList");
        o = lookup(o, asList) ? send(vm, o, asList) : send(vm, o, symbol(vm, "foreach"));
        if (!isList(vm, o)) argTypeError(vm, m, 0, "List", o);
    }
    Members members(vm);
    // The snapshot lets the argument be the receiver itself; as items also match by identity, that
    // empties the list.
    members.addAll(snapshot(vm, o));
    removeMembers(vm, self, members);
    return self;
}

// Registered under both removeAll and empty, so `empty` clears the list; the question is isEmpty.
IoObject *list_removeAll(IoObject *self, IoObject *, IoObject *) {
    LIST(self)->clear();
    return self;
}

// Both arguments are evaluated before the index is checked, so a value expression that shortens
// the list leads to the bounds error and not to a write past the end. The index must name an
// existing item; atPut does not extend the list.
IoObject *list_atPut(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double d = argNum(vm, m, locals, 0);
    IoObject *v = argAt(vm, m, locals, 1);
    (*LIST(self))[checkIndex(vm, self, m, d, false)] = v;
    return self;
}

// The end is a valid place here: with 3 items, index 3 appends and 4 raises. Callers evaluate both
// arguments first, so the check sees the list as it is at the insertion.
void insertAt(Vm *vm, IoObject *self, IoObject *m, double d, IoObject *v) {
    size_t i = checkIndex(vm, self, m, d, true);
    LIST(self)->insert(LIST(self)->begin() + long(i), v);
}

// Takes the index first and the item second; insertAt takes them the other way round. Each
// evaluates its arguments in the order written.
IoObject *list_atInsert(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double d = argNum(vm, m, locals, 0);
    insertAt(vm, self, m, d, argAt(vm, m, locals, 1));
    return self;
}

IoObject *list_insertAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argAt(vm, m, locals, 0);
    insertAt(vm, self, m, argNum(vm, m, locals, 1), v);
    return self;
}

// insertBefore(item, other) and insertAfter(item, other).
IoObject *insertNear(IoObject *self, IoObject *locals, IoObject *m, size_t offset) {
    // offset is 0 to insert before the match and 1 to insert after it. In list(1, 2, 3),
    // insertAfter(9, 2) finds index 1, so at is 2 and the result is list(1, 2, 9, 3). When other
    // is not found, the item goes to the end in both cases.
    Vm *vm = vmOf(self);
    IoObject *v = argAt(vm, m, locals, 0);
    IoObject *other = argAt(vm, m, locals, 1);
    auto i = indexOf(vm, self, other);
    ListData *l = LIST(self);
    // The `==` calls in indexOf may have shortened the list, so the position is capped at the
    // current size before it becomes an iterator.
    size_t at = i ? std::min(*i + offset, l->size()) : l->size();
    l->insert(l->begin() + long(at), v);
    return self;
}

IoObject *list_insertBefore(IoObject *self, IoObject *locals, IoObject *m) { return insertNear(self, locals, m, 0); }
IoObject *list_insertAfter(IoObject *self, IoObject *locals, IoObject *m) { return insertNear(self, locals, m, 1); }

// Both indexes are evaluated and checked before the swap, so a bad second one leaves the list
// unchanged.
IoObject *list_swapIndices(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double a = argNum(vm, m, locals, 0), b = argNum(vm, m, locals, 1);
    size_t i = checkIndex(vm, self, m, a, false), j = checkIndex(vm, self, m, b, false);
    std::swap((*LIST(self))[i], (*LIST(self))[j]);
    return self;
}

// Growing fills the new places with nil, never with null pointers; shrinking drops items from the
// end. The size is checked against the space the pointers need before the array is resized.
IoObject *list_setSize(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double n = argSize(vm, m, locals, 0);
    guardSize(vm, m, n, sizeof(IoObject *));
    LIST(self)->resize(size_t(n), nil(vm));
    return self;
}

// Reserves room without changing the size or the items. A request below the present capacity has
// no effect.
IoObject *list_preallocateToSize(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double n = argNum(vm, m, locals, 0);
    guardSize(vm, m, n, sizeof(IoObject *));
    LIST(self)->reserve(size_t(n));
    return self;
}

IoObject *list_capacity(IoObject *self, IoObject *, IoObject *) {
    ListData *l = LIST(self);
    // Answers at least the size rounded up to a power of two, and at least 1, whatever the vector
    // really holds. With 5 items and a vector capacity of 5 the answer is 8; an empty list with
    // nothing reserved answers 1.
    return num(vmOf(self), double(std::max(l->capacity(), std::bit_ceil(std::max<size_t>(l->size(), 1)))));
}

// ---- reading ----

IoObject *list_size(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), double(LIST(self)->size())); }
IoObject *list_isEmpty(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), LIST(self)->empty()); }
IoObject *list_isNotEmpty(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), !LIST(self)->empty()); }

// The index is truncated, then a negative one counts from the end.
IoObject *itemAt(Vm *vm, IoObject *self, double d) {
    // Out of range gives nil where checkIndex would raise. With 3 items, -1 becomes 2, the last
    // one, while -4 becomes -1 and gives nil. The test is written as !(d >= 0) so that NaN gives
    // nil too.
    ListData *l = LIST(self);
    d = std::trunc(d);
    if (d < 0) d += double(l->size());
    if (!(d >= 0) || d >= double(l->size())) return nil(vm);
    return (*l)[size_t(d)];
}

IoObject *list_at(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return itemAt(vm, self, argNum(vm, m, locals, 0));
}

// The index is fixed at compile time: initList registers list_nth<1> as second and list_nth<2> as
// third. A shorter list answers nil, through itemAt.
template <int I>
IoObject *list_nth(IoObject *self, IoObject *, IoObject *) { return itemAt(vmOf(self), self, I); }

// first(n) and last(n): a List of the first (last) n items.
IoObject *ends(IoObject *self, IoObject *locals, IoObject *m, bool fromEnd) {
    // Without an argument the answer is the item itself, or nil when the list is empty; with one
    // it is a new List, even for a single item. A count of 0 or less gives an empty list and one
    // past the size gives all of it: list(1, 2, 3) last(2) gives list(2, 3).
    Vm *vm = vmOf(self);
    if (argCount(m) == 0) return itemAt(vm, self, fromEnd ? -1 : 0);
    double n = argNum(vm, m, locals, 0);
    ListData *l = LIST(self);
    size_t k = n <= 0 ? 0 : n >= double(l->size()) ? l->size() : size_t(n);
    if (fromEnd) return newList(vm, ListData(l->end() - long(k), l->end()));
    return newList(vm, ListData(l->begin(), l->begin() + long(k)));
}

IoObject *list_first(IoObject *self, IoObject *locals, IoObject *m) { return ends(self, locals, m, false); }
IoObject *list_last(IoObject *self, IoObject *locals, IoObject *m) { return ends(self, locals, m, true); }

IoObject *list_indexOf(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    requireArgs(vm, m, "remove requires at least one argument");
    auto i = indexOf(vm, self, argAt(vm, m, locals, 0));
    // nil, not -1, reports that no item matched, because -1 is a usable index for `at`.
    return i ? num(vm, double(*i)) : nil(vm);
}

IoObject *list_contains(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, indexOf(vm, self, argAt(vm, m, locals, 0)).has_value());
}

// Compares addresses only, so no `==` runs and an equal but separate object does not count.
IoObject *list_containsIdenticalTo(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argAt(vm, m, locals, 0);
    ListData *l = LIST(self);
    return boolean(vm, std::find(l->begin(), l->end(), v) != l->end());
}

// containsAll(aList) and containsAny(aList).
IoObject *containsSome(IoObject *self, IoObject *locals, IoObject *m, bool all) {
    // result starts as the answer for an empty argument: true for containsAll, false for
    // containsAny. The first item that contradicts it, an absent one for containsAll or a present
    // one for containsAny, flips it and ends the walk.
    Vm *vm = vmOf(self);
    IoObject *wanted = argList(vm, m, locals, 0);
    Members members(vm);
    members.addAll(snapshot(vm, self));
    bool result = all;
    forEachItem(vm, wanted, [&](size_t, IoObject *x) {
        if (members.contains(x) != all) result = !all;
        return result != all;
    });
    return boolean(vm, result);
}

IoObject *list_containsAll(IoObject *self, IoObject *locals, IoObject *m) { return containsSome(self, locals, m, true); }
IoObject *list_containsAny(IoObject *self, IoObject *locals, IoObject *m) { return containsSome(self, locals, m, false); }

// Items of `from` that `of` does (keep) or does not contain.
IoObject *filtered(Vm *vm, IoObject *from, IoObject *of, bool keep) {
    // The order and the repeats of `from` are kept; `of` only decides membership. Both lists are
    // copied first, as a script's `==` may change either of them during the walk.
    Members members(vm);
    members.addAll(snapshot(vm, of));
    IoObject *items = snapshot(vm, from);
    IoObject *out = newList(vm);
    for (IoObject *x : *LIST(items))
        if (members.contains(x) == keep) LIST(out)->push_back(x);
    return out;
}

IoObject *list_difference(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return filtered(vm, self, argList(vm, m, locals, 0), false);
}

// The argument is the list being filtered, so the result has its order and its repeats: list(1, 2,
// 3) intersect(list(3, 1)) gives list(3, 1).
IoObject *list_intersect(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return filtered(vm, argList(vm, m, locals, 0), self, true);
}

// The receiver's items come first, repeats included, then those items of the argument that the
// receiver lacks. Repeats within the argument also stay: list(1) union(list(2, 2)) gives list(1,
// 2, 2).
IoObject *list_union(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *extra = filtered(vm, argList(vm, m, locals, 0), self, false);
    IoObject *out = snapshot(vm, self);
    LIST(out)->insert(LIST(out)->end(), LIST(extra)->begin(), LIST(extra)->end());
    return out;
}

// The distinct items, first occurrences in order, and how often each occurs.
void countItems(Vm *vm, IoObject *self, IoObject *distinct, std::vector<size_t> &counts) {
    // distinct and counts grow together, and the index stored in members is the slot shared by
    // both. For the items 5, 7, 5, the first 5 takes slot 0 and 7 slot 1; the last 5 finds slot 0
    // and raises its count to 2. Both outputs must be empty on entry.
    IoObject *items = snapshot(vm, self);
    Members members(vm);
    for (IoObject *x : *LIST(items)) {
        if (auto i = members.find(x)) {
            counts[*i]++;
        } else {
            members.add(x, counts.size());
            LIST(distinct)->push_back(x);
            counts.push_back(1);
        }
    }
}

IoObject *list_unique(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *out = newList(vm);
    std::vector<size_t> counts;
    countItems(vm, self, out, counts);
    return out;
}

// Gives pairs of item and count in order of first occurrence: list(5, 7, 5) uniqueCount is
// list(list(5, 2), list(7, 1)).
IoObject *list_uniqueCount(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *distinct = newList(vm);
    std::vector<size_t> counts;
    countItems(vm, self, distinct, counts);
    IoObject *out = newList(vm);
    for (size_t i = 0; i < counts.size(); i++)
        LIST(out)->push_back(newList(vm, {(*LIST(distinct))[i], num(vm, double(counts[i]))}));
    return out;
}

// ---- iteration ----

IoObject *list_foreach(IoObject *self, IoObject *locals, IoObject *m) {
    // Walks the list itself, not a snapshot, so the body's changes to it are visible to the loop.
    // The answer is the value of the last body run, or nil when the list is empty.
    Vm *vm = vmOf(self);
    Each each(vm, m, locals, false, 1, "[List foreach] requires 2 arguments\n");
    IoObject *result = nil(vm);
    forEachItem(vm, self, [&](size_t i, IoObject *x) {
        result = each.run(i, x);
        return loopEnds(vm, result);
    });
    return result;
}

IoObject *list_reverseForeach(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    Each each(vm, m, locals, false, 2, "[List reverseForeach] requires 2 arguments\n");
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    // The index only goes down, so items the body appends are not visited. When the list gets
    // shorter than the index, the walk resumes at its new last item: if the body at index 4 leaves
    // 2 items, the next index, 3, becomes 1.
    for (size_t i = LIST(self)->size(); i-- > 0;) {
        size_t n = LIST(self)->size();
        if (n == 0) break;
        if (i >= n) i = n - 1;  // the body shrank the list
        rs.reset();
        // Retained because the body may remove this item from the list while still using it.
        IoObject *x = retain(vm, (*LIST(self))[i]);
        result = each.run(i, x);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

// The body's flow is read right after each run and decides what happens to its value: next appends
// it, skip leaves it out, stop leaves it out and ends the walk. The result can therefore be
// shorter than the receiver.
IoObject *list_map(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    Each each(vm, m, locals, true);
    IoObject *out = newList(vm);
    forEachItem(vm, self, [&](size_t i, IoObject *x) {
        IoObject *r = each.run(i, x);
        Flow f = bodyFlow(vm);
        if (f == Flow::next) LIST(out)->push_back(r);
        return f == Flow::stop;
    });
    return out;
}

IoObject *list_mapInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    Each each(vm, m, locals, true);
    forEachItem(vm, self, [&](size_t i, IoObject *x) {
        IoObject *r = each.run(i, x);
        Flow f = bodyFlow(vm);
        // The body may have shortened the list, so the index is checked again before writing. A
        // skipped or stopped round leaves the old item in place.
        if (f == Flow::next && i < LIST(self)->size()) (*LIST(self))[i] = r;
        return f == Flow::stop;
    });
    return self;
}

// Collects the items themselves, not the body's answers, where the truth of the answer equals
// want: true for select, false for reject. An item whose body run was skipped appears in neither
// result.
IoObject *filter(IoObject *self, IoObject *locals, IoObject *m, bool want) {
    Vm *vm = vmOf(self);
    IoObject *out = newList(vm);
    Each each(vm, m, locals, true);
    forEachItem(vm, self, [&](size_t i, IoObject *x) {
        bool ok = truthy(vm, each.run(i, x));
        Flow f = bodyFlow(vm);
        if (f == Flow::next && ok == want) LIST(out)->push_back(x);
        return f == Flow::stop;
    });
    return out;
}

IoObject *list_select(IoObject *self, IoObject *locals, IoObject *m) { return filter(self, locals, m, true); }
IoObject *list_reject(IoObject *self, IoObject *locals, IoObject *m) { return filter(self, locals, m, false); }

// Keeps the items the body answers true for; the item a loop stop comes on
// and those after it stay.
IoObject *list_selectInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *items = snapshot(vm, self);
    IoObject *kept = newList(vm);
    Each each(vm, m, locals, true);
    // Starts at the size, meaning nothing is left over. For list(1, 2, 3, 4) with a body that
    // rejects 1, accepts 2 and stops on 3, kept is list(2) and rest is 2, so the result is list(2,
    // 3, 4).
    size_t rest = LIST(items)->size();
    forEachItem(vm, items, [&](size_t i, IoObject *x) {
        bool ok = truthy(vm, each.run(i, x));
        Flow f = bodyFlow(vm);
        if (f == Flow::next && ok) LIST(kept)->push_back(x);
        if (f == Flow::stop) rest = i;
        return f == Flow::stop;
    });
    // The result is put together from kept and the snapshot, so anything the body did to the
    // receiver meanwhile is overwritten.
    ListData out = *LIST(kept);
    out.insert(out.end(), LIST(items)->begin() + long(rest), LIST(items)->end());
    *LIST(self) = std::move(out);
    return self;
}

IoObject *list_detect(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    Each each(vm, m, locals, true);
    IoObject *found = nil(vm);
    forEachItem(vm, self, [&](size_t i, IoObject *x) {
        bool ok = truthy(vm, each.run(i, x));
        Flow f = bodyFlow(vm);
        if (f == Flow::next && ok) found = x;
        return f == Flow::stop || found != nil(vm);
    });
    return found;
}

// The key is the text of the body's answer made into a symbol, so answers that print alike share a
// group. Each group is a List with its items in their original order; skipped items join no group.
IoObject *list_groupBy(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    Each each(vm, m, locals, true);
    IoObject *out = newMap(vm);
    forEachItem(vm, self, [&](size_t i, IoObject *x) {
        IoObject *r = each.run(i, x);
        Flow f = bodyFlow(vm);
        if (f != Flow::next) return f == Flow::stop;
        IoObject *key = symbol(vm, asString(vm, r));
        size_t *at = MAP(out)->index.find(key);
        if (at) LIST(MAP(out)->items[*at].second)->push_back(x);
        else mapPut(out, key, newList(vm, {x}));
        return false;
    });
    return out;
}

// Takes the name of a message, sends it to each item and groups by the answer. Unlike groupBy it
// does not turn the answer into text: anything but a Sequence raises.
IoObject *list_mapFromKey(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *name = argSym(vm, m, locals, 0);
    IoObject *out = newMap(vm);
    forEachItem(vm, self, [&](size_t, IoObject *x) {
        // The key is made a symbol because the map's index is searched with symbols. An existing
        // group is extended in place, a new one starts with this item.
        IoObject *key = send(vm, x, name);
        if (!isSeq(vm, key))
            raise(vm, m, "argument 0 to method 'at' must be a Sequence, not a '%s'", typeName(key).c_str());
        key = toSymbol(vm, key);
        size_t *at = MAP(out)->index.find(key);
        if (at) LIST(MAP(out)->items[*at].second)->push_back(x);
        else mapPut(out, key, newList(vm, {x}));
        return false;
    });
    return out;
}

// reduce and reverseReduce: (op), (op, initial), (acc, x, body), (acc, x,
// body, initial).
IoObject *fold(IoObject *self, IoObject *locals, IoObject *m, bool reversed) {
    Vm *vm = vmOf(self);
    int n = argCount(m);
    if (n == 0) raise(vm, m, "missing argument");
    // The number of arguments alone picks the form: 1 is (op), 2 is (op, initial), 3 is (acc, x,
    // body) and 4 adds the initial value.
    bool named = n >= 3;
    bool hasInitial = named ? n >= 4 : n == 2;
    IoObject *items = snapshot(vm, self);
    if (reversed) std::reverse(LIST(items)->begin(), LIST(items)->end());
    IoObject *hold = newList(vm, {nil(vm)});  // roots the accumulator
    size_t start = 0;
    if (hasInitial) {
        IoObject *initial = argAt(vm, m, locals, named ? 3 : 1);
        (*LIST(hold))[0] = initial;
    } else {
        // Without an initial value the first item serves as one and the walk starts at the second.
        // An empty list then has nothing to answer but nil; with an initial value it answers that
        // value.
        if (LIST(items)->empty()) return nil(vm);
        (*LIST(hold))[0] = (*LIST(items))[0];
        start = 1;
    }
    // The first argument is not evaluated; only the name of its message is used, so an operator
    // can be written bare. list(1, 2, 3) reduce(-) computes (1 - 2) - 3 = -4, and reverseReduce(-)
    // computes (3 - 2) - 1 = 0.
    IoObject *opName = named ? nullptr : MSG(MSG(m)->args[0])->name;
    IoObject *ctx = nullptr, *accName = nullptr, *xName = nullptr;
    if (named) {
        // acc and x are set as slots on a context of their own, which the body is then evaluated
        // in, instead of being written to the caller's locals.
        ctx = scratchContext(vm, locals);
        accName = MSG(MSG(m)->args[0])->name;
        xName = MSG(MSG(m)->args[1])->name;
    }
    RetainScope rs(vm);
    for (size_t i = start; i < LIST(items)->size(); i++) {
        rs.reset();
        IoObject *x = (*LIST(items))[i];
        IoObject *next;
        if (opName) {
            next = sendWith(vm, (*LIST(hold))[0], opName, {x});
        } else {
            slotSet(ctx, accName, (*LIST(hold))[0]);
            slotSet(ctx, xName, x);
            next = argAt(vm, m, ctx, 2);
            // A skip leaves the accumulator as it was before this item, and a stop makes that
            // earlier value the answer; the interrupted body's own value is dropped in both cases.
            Flow f = bodyFlow(vm);
            if (f == Flow::skip) continue;
            if (f == Flow::stop) break;
        }
        (*LIST(hold))[0] = next;
    }
    return (*LIST(hold))[0];
}

IoObject *list_reduce(IoObject *self, IoObject *locals, IoObject *m) { return fold(self, locals, m, false); }
IoObject *list_reverseReduce(IoObject *self, IoObject *locals, IoObject *m) { return fold(self, locals, m, true); }

// Begins with the first item and not with 0, so items that are not Numbers can be summed by their
// own `+`. An empty list gives nil and a single item comes back as it is. Pairs of Numbers are
// added directly, without a message send.
IoObject *list_sum(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *items = snapshot(vm, self);
    if (LIST(items)->empty()) return nil(vm);
    IoObject *hold = newList(vm, {(*LIST(items))[0]});
    IoObject *plus = symbol(vm, "+"), *unnamed = symbol(vm, "[unnamed]");
    RetainScope rs(vm);
    for (size_t i = 1; i < LIST(items)->size(); i++) {
        rs.reset();
        IoObject *acc = (*LIST(hold))[0], *x = (*LIST(items))[i];
        (*LIST(hold))[0] = isNum(vm, acc) && isNum(vm, x) ? num(vm, NUM(acc) + NUM(x)) : sendWith(vm, acc, plus, {x}, unnamed);
    }
    return (*LIST(hold))[0];
}

// The division is sent as a message, so a sum that is not a Number answers with its own `/`. The
// size is read after the summing.
IoObject *list_average(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *sum = list_sum(self, locals, m);
    return sendWith(vm, sum, symbol(vm, "/"), {num(vm, double(LIST(self)->size()))});
}

// max(optionalMessage) and min(optionalMessage): the earliest item whose key
// is greater (less) than every other by `>` (`<`).
IoObject *extreme(IoObject *self, IoObject *locals, IoObject *m, bool greatest) {
    // The optional argument is kept as an unevaluated message and run with each item as its
    // target. The item is returned, not its key. The key is computed once per item, and the
    // comparison is strict, so the earlier of two equal items stays.
    Vm *vm = vmOf(self);
    IoObject *key = argCount(m) > 0 ? MSG(m)->args[0] : nullptr;
    IoObject *items = snapshot(vm, self);
    if (LIST(items)->empty()) return nil(vm);
    IoObject *op = symbol(vm, greatest ? ">" : "<");
    auto keyOf = [&](IoObject *x) { return key ? evalChain(vm, key, locals, x) : x; };
    IoObject *hold = newList(vm, {(*LIST(items))[0], nil(vm)});  // best item and its key
    (*LIST(hold))[1] = keyOf((*LIST(items))[0]);
    RetainScope rs(vm);
    for (size_t i = 1; i < LIST(items)->size(); i++) {
        rs.reset();
        IoObject *x = (*LIST(items))[i];
        IoObject *k = keyOf(x), *best = (*LIST(hold))[1];
        bool better = isNum(vm, k) && isNum(vm, best) ? (greatest ? NUM(k) > NUM(best) : NUM(k) < NUM(best))
                                                     : truthy(vm, sendWith(vm, k, op, {best}));
        // Item and key are replaced together, so the next round compares against the key that
        // belongs to the best item. The list also keeps both alive while later keys are computed.
        if (better) *LIST(hold) = {x, k};
    }
    return (*LIST(hold))[0];
}

IoObject *list_max(IoObject *self, IoObject *locals, IoObject *m) { return extreme(self, locals, m, true); }
IoObject *list_min(IoObject *self, IoObject *locals, IoObject *m) { return extreme(self, locals, m, false); }

// ---- sorting ----

// Numbers without NaN sort by value directly: the same order the merge sort
// gives (stable, by <), on keys kept together instead of read through each
// item. False, leaving items as they were, when another kind is present.
bool sortNumbers(Vm *vm, ListData &items) {
    std::vector<std::pair<double, IoObject *>> keyed;
    keyed.reserve(items.size());
    for (IoObject *x : items) {
        // NaN is turned away because `<` with it gives no consistent order, which stable_sort
        // requires. Nothing has been written to items at this point, so the caller can go on to
        // the general sort.
        if (!isNum(vm, x) || std::isnan(NUM(x))) return false;
        keyed.emplace_back(NUM(x), x);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); i++) items[i] = keyed[i].second;
    return true;
}

// Sorts the list's items; the list gets the sorted items, whatever the
// comparisons did to it meanwhile.
void sortItems(Vm *vm, IoObject *list, IoObject *block) {
    if (!block && sortNumbers(vm, *LIST(list))) return;  // runs no script: in place
    // Comparisons may run script that reads or changes the list, so the sorting is done on a
    // separate array. Until the last assignment such a script sees the list in its old order.
    ListData items = *LIST(list);
    sortObjects(vm, items, [&](IoObject *a, IoObject *b) {
        // The block answers whether a goes before b. Without a block, the items' own comparison
        // decides.
        if (block) return truthy(vm, callBlock(vm, block, {a, b}));
        return compareObjects(vm, a, b) < 0;
    });
    *LIST(list) = std::move(items);
}

// Sorts the list by the value of sending key to each item.
void sortByMessage(Vm *vm, IoObject *list, IoObject *key, IoObject *locals) {
    // Each key is computed once, before any comparison. What gets sorted is an array of index
    // Numbers, and keys holds key and index alternately, so the key of item i is at 2 * i. With
    // keys 8 and 5, order goes from 0, 1 to 1, 0, and the second item comes out first.
    IoObject *items = snapshot(vm, list);
    IoObject *keys = newList(vm);
    ListData order;
    forEachItem(vm, items, [&](size_t i, IoObject *x) {
        LIST(keys)->push_back(evalChain(vm, key, locals, x));
        order.push_back(num(vm, double(i)));
        LIST(keys)->push_back(order.back());  // roots the index
        return false;
    });
    sortObjects(vm, order, [&](IoObject *a, IoObject *b) {
        return compareObjects(vm, (*LIST(keys))[2 * size_t(NUM(a))], (*LIST(keys))[2 * size_t(NUM(b))]) < 0;
    });
    ListData sorted;
    for (IoObject *i : order) sorted.push_back((*LIST(items))[size_t(NUM(i))]);
    *LIST(list) = std::move(sorted);
}

IoObject *blockArg(Vm *vm, IoObject *m, IoObject *locals) {
    IoObject *block = argAt(vm, m, locals, 0);
    if (tagOf(block) != vm->tags.block)
        raise(vm, m, "argument 0 to method 'sortInPlaceBy' must be a Block, not a '%s'", typeName(block).c_str());
    return block;
}

IoObject *list_sort(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *out = snapshot(vm, self);
    sortItems(vm, out, nullptr);
    return out;
}

// With an argument, its message is passed on unevaluated and run once on each item to get the sort
// key. Without one, the items themselves are compared.
IoObject *list_sortInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) > 0) sortByMessage(vm, self, MSG(m)->args[0], locals);
    else sortItems(vm, self, nullptr);
    return self;
}

// The block is checked before the copy is made; the receiver keeps its order and the sorted copy
// is returned.
IoObject *list_sortBy(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *block = blockArg(vm, m, locals);
    IoObject *out = snapshot(vm, self);
    sortItems(vm, out, block);
    return out;
}

IoObject *list_sortInPlaceBy(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    sortItems(vm, self, blockArg(vm, m, locals));
    return self;
}

// Sizes first, then the items in order.
IoObject *list_compare(IoObject *self, IoObject *locals, IoObject *m) {
    // Items may be lists and lead back here, so the stack is checked first; a list that contains
    // itself would otherwise recurse without end. Length outranks content: list(9) comes before
    // list(1, 1). Anything that is not a List is ordered by address.
    Vm *vm = vmOf(self);
    checkStack(vm);
    IoObject *o = compareArg(vm, m, locals);
    if (!isList(vm, o)) return num(vm, self < o ? -1 : self > o ? 1 : 0);
    IoObject *a = snapshot(vm, self), *b = snapshot(vm, o);
    size_t na = LIST(a)->size(), nb = LIST(b)->size();
    if (na != nb) return num(vm, na < nb ? -1 : 1);
    RetainScope rs(vm);
    for (size_t i = 0; i < na; i++) {
        rs.reset();
        if (int c = compareObjects(vm, (*LIST(a))[i], (*LIST(b))[i])) return num(vm, c);
    }
    return num(vm, 0);
}

// The List tag's comparison, which Object's `==` and `!=` use: 0 when the
// items are pairwise `==`, else by address (`compare` orders lists).
int compareListTag(void *pa, void *pb) {
    IoObject *self = static_cast<IoObject *>(pa), *o = static_cast<IoObject *>(pb);
    Vm *vm = vmOf(self);
    checkStack(vm);
    int differ = self < o ? -1 : 1;
    // Lists of different length are unequal without looking at an item. Nothing runs between this
    // test and the snapshots, so both copies have the same length and one index serves for both.
    if (LIST(self)->size() != LIST(o)->size()) return differ;
    IoObject *a = snapshot(vm, self), *b = snapshot(vm, o);
    RetainScope rs(vm);
    for (size_t i = 0; i < LIST(a)->size(); i++) {
        rs.reset();
        if (!equalObjects(vm, (*LIST(a))[i], (*LIST(b))[i])) return differ;
    }
    return 0;
}

// ---- new lists ----

IoObject *list_reverse(IoObject *self, IoObject *, IoObject *) {
    ListData items(LIST(self)->rbegin(), LIST(self)->rend());
    return newList(vmOf(self), items);
}

IoObject *list_reverseInPlace(IoObject *self, IoObject *, IoObject *) {
    std::reverse(LIST(self)->begin(), LIST(self)->end());
    return self;
}

// slice(start, end, step) over the list as it is once the arguments are
// evaluated: negative bounds count from the end, the rest clamp.
ListData sliceItems(Vm *vm, IoObject *self, IoObject *locals, IoObject *m) {
    int argc = argCount(m);
    double start = argNum(vm, m, locals, 0);
    std::optional<double> end;
    if (argc > 1) {
        IoObject *e = argAt(vm, m, locals, 1);
        // An explicit nil counts as no end, so a step can be given without one.
        if (e != nil(vm)) {
            if (!isNum(vm, e)) argTypeError(vm, m, 1, "Number", e);
            end = NUM(e);
        }
    }
    double step = argc > 2 ? argNum(vm, m, locals, 2) : 1;
    // The step is truncated before use, so 0.5 counts as 0 and raises; a zero step would keep the
    // loops below from advancing.
    if (std::isnan(step) || std::trunc(step) == 0) raise(vm, m, "slice step must not be zero");
    step = std::trunc(step);
    // Read only after all arguments are evaluated, since their expressions may change the list.
    ListData *l = LIST(self);
    double n = double(l->size());
    // NaN counts as 0. The length is added once to a negative bound, and the result is clamped, so
    // bounds far outside the list raise nothing.
    auto bound = [&](double d, double lo, double hi) {
        if (std::isnan(d)) d = 0;
        d = std::trunc(d);
        if (d < 0) d += n;
        return std::clamp(d, lo, hi);
    };
    ListData out;
    if (step > 0) {
        // The end is exclusive and may equal n. With 4 items, slice(1, -1) runs from 1 up to 3 and
        // takes indexes 1 and 2. The counter is a double, so a huge step ends the loop instead of
        // overflowing.
        double b = bound(start, 0, n), e = end ? bound(*end, 0, n) : n;
        for (double i = b; i < e; i += step) out.push_back((*l)[size_t(i)]);
    } else {
        // Going down, the limits are n - 1 and -1, where -1 means just before the first item; with
        // no end given, index 0 is thus included. With 4 items, slice(3, 0, -2) takes indexes 3
        // and 1 and stops before 0.
        double b = bound(start, -1, n - 1), e = end ? bound(*end, -1, n - 1) : -1;
        for (double i = b; i > e; i += step) out.push_back((*l)[size_t(i)]);
    }
    return out;
}

IoObject *list_slice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return newList(vm, sliceItems(vm, self, locals, m));
}

// sliceItems builds the complete result before the assignment, so the receiver can be both source
// and target, and a bad argument leaves it unchanged.
IoObject *list_sliceInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    *LIST(self) = sliceItems(vm, self, locals, m);
    return self;
}

// An empty list is handled apart because begin() + 1 would lie past its end.
IoObject *list_rest(IoObject *self, IoObject *, IoObject *) {
    ListData *l = LIST(self);
    return newList(vmOf(self), l->empty() ? ListData{} : ListData(l->begin() + 1, l->end()));
}

IoObject *list_itemCopy(IoObject *self, IoObject *, IoObject *) { return snapshot(vmOf(self), self); }

IoObject *list_with(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *out = cloneObject(self);
    for (int i = 0; i < argCount(m); i++) {
        IoObject *v = argAt(vm, m, locals, i);
        LIST(out)->push_back(v);
    }
    return out;
}

// Goes depth first, so the items keep their reading order: list(1, list(2, list(3)), 4) gives
// list(1, 2, 3, 4). Empty inner lists leave nothing behind. No script runs during the walk, so it
// can iterate over the lists directly.
void flattenInto(Vm *vm, IoObject *l, ListData &out) {
    checkStack(vm);  // a list may contain itself
    for (IoObject *x : *LIST(l)) {
        if (isList(vm, x)) flattenInto(vm, x, out);
        else out.push_back(x);
    }
}

IoObject *list_flatten(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    ListData out;
    flattenInto(vm, self, out);
    return newList(vm, out);
}

IoObject *list_asMap(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *out = newMap(vm);
    IoObject *at = symbol(vm, "at");
    forEachItem(vm, self, [&](size_t, IoObject *pair) {
        // A pair that is a List is read directly; any other object is asked through `at`. A List
        // with only one item gives nil as its value.
        IoObject *k = isList(vm, pair) ? itemAt(vm, pair, 0) : sendWith(vm, pair, at, {num(vm, 0)});
        // Fetching the value may run script before the key is stored in the map, so the key is
        // retained meanwhile.
        retain(vm, k);
        IoObject *v = isList(vm, pair) ? itemAt(vm, pair, 1) : sendWith(vm, pair, at, {num(vm, 1)});
        mapPut(out, mapKey(vm, m, k), v);
        return false;
    });
    return out;
}

// Builds one message with an argument per item. Each argument carries its item in cached, not as
// source text, and all take the label and line of the calling message.
IoObject *list_asMessage(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *label = MSG(m)->label;
    IoObject *name = symbol(vm, "[unnamed]");
    IoObject *out = newMessage(vm, name, label, MSG(m)->line);
    ListData items = *LIST(self);
    for (IoObject *x : items) {
        IoObject *a = newMessage(vm, name, label, MSG(m)->line);
        MSG(a)->cached = x;
        MSG(out)->args.push_back(a);
    }
    return out;
}

// ---- text ----

// Text of the items' asString joined by sep, over a snapshot of the list.
std::string joined(Vm *vm, IoObject *self, std::string_view sep, size_t limit = SIZE_MAX) {
    checkStack(vm);  // a list may contain itself
    IoObject *items = snapshot(vm, self);
    std::string out;
    RetainScope rs(vm);
    // The separator goes before each item but the first, so none trails. An item's text is copied
    // into out before rs.reset lets go of what making it retained.
    for (size_t i = 0; i < LIST(items)->size() && i < limit; i++) {
        if (i) out += sep;
        out += asString(vm, (*LIST(items))[i]);
        rs.reset();
    }
    return out;
}

IoObject *list_join(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *sep = argCount(m) > 0 ? argAt(vm, m, locals, 0) : nil(vm);
    // Picks out Sequences that are not plain text. If the separator or an item is one, the join
    // appends raw items to a Sequence instead of building text. A nil separator, the default,
    // means none in either path.
    auto itemsCopied = [&](IoObject *o) { return isSeq(vm, o) && !isPlainText(UA(o)); };
    bool copy = itemsCopied(sep);
    for (IoObject *o : *LIST(self)) copy |= itemsCopied(o);
    if (!copy) return newSeq(vm, joined(vm, self, sep == nil(vm) ? "" : asString(vm, sep)), false);
    // A Sequence of other items or encodings gives its items, not its printed form.
    IoObject *items = snapshot(vm, self);
    IoObject *r = retain(vm, newSeq(vm, "", false));
    for (size_t i = 0; i < LIST(items)->size(); i++) {
        if (i && sep != nil(vm)) appendToSeq(vm, r, sep);
        appendToSeq(vm, r, (*LIST(items))[i]);
    }
    return r;
}

IoObject *list_asString(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    return newSeq(vm, "list(" + joined(vm, self, ", ") + ")", true);
}

IoObject *list_asSimpleString(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    // Thirty items are enough: 29 separators and the surrounding list() already make 64
    // characters, so a list cut here also passes the limit of 40 and shows the dots. The shortened
    // text is 37 characters plus 3 dots.
    std::string s = "list(" + joined(vm, self, ", ", 30) + ")";
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return newSeq(vm, s, true);
}

IoObject *list_asJson(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    std::string out = "[";
    // With one item to a group, i % 1 is 0 throughout, so only commas separate the items.
    out += jsonItems(vm, snapshot(vm, self), 1);
    out += ']';
    return newSeq(vm, out, true);
}

// The encoded form: per item a kind byte and two more, then the data, all
// little-endian: nil 00 00 00; a Number 01 04 08 and a float32; a Sequence 02,
// its encoding and item type bytes (00 00 for ascii text), a uint32 byte count
// and the bytes; anything else 03 00 00 and a uint32 reference id.
enum : uint8_t { kNil, kNumber, kSequence, kReference };

// Appends the bytes of v in the machine's own order; take in decodeList copies them back the same
// way.
template <class T>
void put(std::string &out, T v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }

IoObject *list_asEncodedList(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *items = snapshot(vm, self);
    IoObject *refSym = symbol(vm, "referenceIdForObject");
    std::string out;
    RetainScope rs(vm);
    for (IoObject *x : *LIST(items)) {
        rs.reset();
        auto head = [&](uint8_t kind, uint8_t a, uint8_t b) { out += char(kind), out += char(a), out += char(b); };
        if (x == nil(vm)) {
            head(kNil, 0, 0);
        } else if (isNum(vm, x)) {
            head(kNumber, 4, 8);
            // Narrowing to float loses precision: 16777217 is stored as 16777216, and that is what
            // decoding returns.
            put(out, float(NUM(x)));
        } else if (isSeq(vm, x)) {
            // The count is written in 32 bits, so a longer sequence is refused instead of being
            // recorded with a wrapped length.
            if (UA(x)->size > UINT32_MAX) raiseAssertion(vm, m, "sequence too large to encode");
            head(kSequence, UA(x)->encoding, UA(x)->itemType);
            put(out, uint32_t(UA(x)->size));
            out.append(rawBytes(x));
        } else {
            // The id comes from a message sent to the caller's locals, so the caller decides how
            // objects map to ids; decodeList asks the same context for the way back.
            IoObject *id = sendWith(vm, locals, refSym, {x});
            if (!isNum(vm, id)) raiseAssertion(vm, m, "referenceIdForObject() must return a Number");
            head(kReference, 0, 0);
            put(out, uint32_t(NUM(id)));
        }
    }
    IoObject *s = newSeq(vm, out, true);
    // The output is binary data, so the Sequence is marked as numbers and not as text.
    UA(s)->encoding = CENCODING_NUMBER;
    return s;
}

// Reads an encoded list. Stored references go to objectForReferenceId in
// the caller's context; sequences come back with checked encoding and item
// type; nil items, trailing ones included, come back as nil.
IoObject *decodeList(Vm *vm, std::string_view data, IoObject *locals, IoObject *m, bool decoded) {
    IoObject *out = newList(vm);
    IoObject *objSym = symbol(vm, "objectForReferenceId");
    // decoded tells which method was called. It selects the name used in errors and how an unknown
    // kind byte is reported; the format read is the same.
    const char *who = decoded ? "asDecodedList" : "fromEncodedList";
    size_t at = 0;
    auto take = [&](void *dst, size_t n) {
        // at does not exceed the data size, so the subtraction cannot wrap, whereas at + n could.
        // The memcpy also copes with values that are not aligned in the data.
        if (n > data.size() - at) raise(vm, m, "%s: the encoded list is cut short", who);
        std::memcpy(dst, data.data() + at, n);
        at += n;
    };
    while (at < data.size()) {
        uint8_t head[3];
        take(head, sizeof head);
        uint8_t kind = head[0];
        if (kind == kNil) {
            LIST(out)->push_back(nil(vm));
        } else if (kind == kNumber) {
            float f;
            take(&f, sizeof f);
            LIST(out)->push_back(num(vm, double(f)));
        } else if (kind == kSequence) {
            uint8_t enc = head[1], type = head[2];
            uint32_t n;
            take(&n, sizeof n);
            // The length comes from the data, so it is compared with what remains before the bytes
            // are taken.
            if (n > data.size() - at) raise(vm, m, "%s: the encoded list is cut short", who);
            // Both bytes are range-checked before they are cast to their enums, and the type
            // before itemSizeOf is asked about it. The byte count must be a whole number of items:
            // 6 bytes of a 4-byte type raise.
            if (enc > CENCODING_NUMBER || type > CTYPE_uintptr_t || n % itemSizeOf(CTYPE(type)))
                raise(vm, m, "%s: bad sequence in the encoded list", who);
            IoObject *s = newSeq(vm, data.substr(at, size_t(n)), true);
            UA(s)->encoding = CENCODING(enc);
            UA(s)->itemType = CTYPE(type);
            at += size_t(n);
            LIST(out)->push_back(s);
        } else if (kind == kReference) {
            uint32_t id;
            take(&id, sizeof id);
            LIST(out)->push_back(sendWith(vm, locals, objSym, {num(vm, double(id))}));
        } else if (decoded) {
            raiseAssertion(vm, m, "unrecognized encoded type");
        } else {
            raise(vm, m, "fromEncodedList: unknown item kind %d", int(kind));
        }
    }
    return out;
}

IoObject *list_fromEncodedList(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // A copy is decoded because objectForReferenceId may run script that changes the Sequence,
    // while decodeList keeps a view of the bytes throughout. sequence_asDecodedList copies for the
    // same reason.
    std::string data(rawBytes(argSeq(vm, m, locals, 0)));
    return decodeList(vm, data, locals, m, false);
}

IoObject *sequence_asDecodedList(IoObject *self, IoObject *locals, IoObject *m) {
    std::string data(rawBytes(self));
    return decodeList(vmOf(self), data, locals, m, true);
}

}  // namespace

// The `asJson` texts of a list's items, `per` to a group: the items of a
// group joined by ':', the groups by ','.
std::string jsonItems(Vm *vm, IoObject *items, size_t per) {
    checkStack(vm);  // a list or map may contain itself
    IoObject *asJson = symbol(vm, "asJson");
    std::string out;
    RetainScope rs(vm);
    for (size_t i = 0; i < LIST(items)->size(); i++) {
        rs.reset();
        // With per at 2 the items alternate key and value: indexes 1 and 3 get ':' and index 2
        // gets ',', giving k:v,k:v. The enclosing brackets are left to the caller.
        if (i) out += i % per ? ":" : ",";
        out += asString(vm, send(vm, (*LIST(items))[i], asJson));
    }
    return out;
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::list>;
// Those that grow the receiver's array, whose growth the heap counts.
template <Fn F>
constexpr Fn G = T<countGrowth<F, ListData, LIST, listStorage>>;

// The tag comes first because the prototype is made with it, and its compareFunc is what `==` uses
// on lists. vm->sequenceProto must already exist, since a method is added to it here.
void initList(Vm *vm) {
    vm->tags.list = newListTag(vm);
    vm->tags.list->compareFunc = compareListTag;
    IoObject *lp = newProto(vm, vm->tags.list, new ListData());
    vm->listProto = lp;
    // A method that can lengthen the receiver's array, or reserve room in it, needs G so that the
    // heap counts the growth; T is enough for those that read, shrink or reorder it. Some
    // functions appear under two names, such as list_append as append and push.
    addMethods(lp, {
        {"append", G<list_append>},
        {"appendIfAbsent", G<list_appendIfAbsent>},
        {"appendSeq", G<list_appendSeq>},
        {"asEncodedList", T<list_asEncodedList>},
        {"asJson", T<list_asJson>},
        {"asMap", T<list_asMap>},
        {"asMessage", T<list_asMessage>},
        {"asSimpleString", T<list_asSimpleString>},
        {"asString", T<list_asString>},
        {"at", T<list_at>},
        {"atInsert", G<list_atInsert>},
        {"atPut", T<list_atPut>},
        {"average", T<list_average>},
        {"capacity", T<list_capacity>},
        {"compare", T<list_compare>},
        {"contains", T<list_contains>},
        {"containsAll", T<list_containsAll>},
        {"containsAny", T<list_containsAny>},
        {"containsIdenticalTo", T<list_containsIdenticalTo>},
        {"copy", G<list_copy>},
        {"detect", T<list_detect>},
        {"difference", T<list_difference>},
        {"empty", T<list_removeAll>},
        {"exSlice", T<list_slice>},
        {"first", T<list_first>},
        {"flatten", T<list_flatten>},
        {"foreach", T<list_foreach>},
        {"fromEncodedList", T<list_fromEncodedList>},
        {"groupBy", T<list_groupBy>},
        {"indexOf", T<list_indexOf>},
        {"insertAfter", G<list_insertAfter>},
        {"insertAt", G<list_insertAt>},
        {"insertBefore", G<list_insertBefore>},
        {"intersect", T<list_intersect>},
        {"isEmpty", T<list_isEmpty>},
        {"isNotEmpty", T<list_isNotEmpty>},
        {"itemCopy", T<list_itemCopy>},
        {"join", T<list_join>},
        {"last", T<list_last>},
        {"map", T<list_map>},
        {"mapFromKey", T<list_mapFromKey>},
        {"mapInPlace", T<list_mapInPlace>},
        {"max", T<list_max>},
        {"min", T<list_min>},
        {"pop", T<list_pop>},
        {"preallocateToSize", G<list_preallocateToSize>},
        {"prepend", G<list_prepend>},
        {"push", G<list_append>},
        {"reduce", T<list_reduce>},
        {"reject", T<list_reject>},
        {"remove", T<list_remove>},
        {"removeAll", T<list_removeAll>},
        {"removeAt", T<list_removeAt>},
        {"removeFirst", T<list_removeFirst>},
        {"removeLast", T<list_pop>},
        {"removeSeq", T<list_removeSeq>},
        {"rest", T<list_rest>},
        {"reverse", T<list_reverse>},
        {"reverseForeach", T<list_reverseForeach>},
        {"reverseInPlace", T<list_reverseInPlace>},
        {"reverseReduce", T<list_reverseReduce>},
        {"second", T<list_nth<1>>},
        {"select", T<list_select>},
        {"selectInPlace", T<list_selectInPlace>},
        {"setSize", G<list_setSize>},
        {"size", T<list_size>},
        {"slice", T<list_slice>},
        {"sliceInPlace", T<list_sliceInPlace>},
        {"sort", T<list_sort>},
        {"sortBy", T<list_sortBy>},
        {"sortInPlace", T<list_sortInPlace>},
        {"sortInPlaceBy", T<list_sortInPlaceBy>},
        {"sum", T<list_sum>},
        {"swapIndices", T<list_swapIndices>},
        {"third", T<list_nth<2>>},
        {"union", T<list_union>},
        {"unique", T<list_unique>},
        {"uniqueCount", T<list_uniqueCount>},
        {"with", T<list_with>},
    });
    // Belongs to Sequence, so its receiver is checked against the sequence tag and not through T,
    // which expects a list.
    addMethod(vm->sequenceProto, "asDecodedList", typed<sequence_asDecodedList, &TagSet::sequence>);
    slotSet(vm->core, symbol(vm, "List"), lp);
    initRange(vm);
}

}  // namespace iovm
