// Range: a cursor over the values from a start to an end, both included, in
// fixed steps. Numbers step by adding; Sequences by nextInSequence.
#include "native.hpp"
#include "each.hpp"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <optional>

namespace iovm {

namespace {

// Steps from a start to an end and keeps a cursor, an index with the value under it, in RangeData.
// setRange checks the arguments and fills that struct, and the other methods rely on its checks.
// Cursor methods such as next, last and at go through moveTo, which commits a move only when it
// succeeds. Methods that visit many values go through eachValue, which works on its own copy of
// the data and leaves the cursor alone. Numeric positions are computed directly, while Sequences
// must be walked step by step.
struct RangeData {
    IoObject *start, *end;  // Numbers, or Sequences
    double step;
    double index;   // of the cursor
    IoObject *value;  // under the cursor
};

RangeData *RANGE(IoObject *r) { return static_cast<RangeData *>(dataPtr(r)); }

// The null check covers a Range whose data is not set yet, as in initRange between newProto and
// setDataPtr, where num allocates.
void rangeMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    if (RangeData *d = RANGE(o)) {
        Vm *vm = vmOf(o);
        markNullable(vm, d->start);
        markNullable(vm, d->end);
        markNullable(vm, d->value);
    }
}

// ---- stepping ----

// The text after s in odometer order over digits and letters: "az" -> "ba",
// "99" -> "100"; other bytes just count up.
std::string nextText(std::string s) {
    // Works from the last byte leftwards while there is a carry. "a-9" turns 9 into 0, finds '-'
    // on its left and inserts a 1, giving "a-10"; "zz" carries twice and grows to "aaa".
    for (size_t i = s.size(); i-- > 0;) {
        char c = s[i];
        if (c == '9') s[i] = '0';
        else if (c == 'z') s[i] = 'a';
        else if (c == 'Z') s[i] = 'A';
        else {
            s[i] = char(c + 1);
            return s;
        }
        // carried out of this place: grow when no letter or digit is left of it
        if (i == 0 || !std::isalnum(static_cast<unsigned char>(s[i - 1]))) {
            s.insert(i, 1, c == '9' ? '1' : s[i]);
            return s;
        }
    }
    // Reached only for empty text, since the pass at i == 0 returns in both of its branches.
    return "a";
}

// Looking at start is enough, because setRange insists that end is of the same kind.
bool numeric(Vm *vm, RangeData *d) { return isNum(vm, d->start); }

// Whether a Sequence value lies past the end: longer, or as long and after it.
bool pastEnd(IoObject *v, IoObject *end) {
    std::string_view a = sv(v), b = sv(end);
    // Length goes first because the text grows as it counts. From "8" to "10", "9" sorts after
    // "10" by bytes but is shorter, so the range goes on.
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

// A fractional step would round up here (1.5 steps twice), so setRange floors it beforehand. A
// step of 0 or less gives the text unchanged.
IoObject *nextSeq(Vm *vm, IoObject *v, double step) {
    std::string s(sv(v));
    for (double i = 0; i < step; i++) s = nextText(std::move(s));
    return newSeq(vm, s, true);
}

// Number of values of a numeric range (inf for an endless one).
double count(RangeData *d) {
    // From 1 to 10 by 3 the span is 3, so there are 4 values: 1, 4, 7, 10. A step leading away
    // from the end makes the span negative, and the range is then empty.
    double span = (NUM(d->end) - NUM(d->start)) / d->step;
    if (std::isnan(span) || span < 0) return 0;
    return std::floor(span) + 1;
}

// Multiplying from the start, rather than adding to the previous value, keeps rounding errors from
// piling up and gives an index the same value however it was reached.
IoObject *numAt(Vm *vm, RangeData *d, double i) { return num(vm, NUM(d->start) + i * d->step); }

// Moves the cursor to index i, if the range reaches it; false otherwise.
bool moveTo(Vm *vm, IoObject *self, double i) {
    RangeData *d = RANGE(self);
    if (i < 0) return false;
    if (numeric(vm, d)) {
        if (i >= count(d)) return false;
        d->index = i;
        d->value = numAt(vm, d, i);
        return true;
    }
    IoObject *v = d->value;
    double at = d->index;
    // Sequences have no backward step, so an earlier index is reached by walking again from the
    // start.
    if (i < at) {
        v = d->start;
        at = 0;
    }
    // Catches a range whose start already lies past its end, such as "b" to "a".
    if (pastEnd(v, d->end)) return false;
    double step = d->step;
    RetainScope rs(vm);
    while (at < i) {
        rs.reset();  // nextSeq reads v before it allocates
        v = retain(vm, nextSeq(vm, v, step));
        // Returns before the cursor is written, so a failed move leaves it where it was.
        if (pastEnd(v, d->end)) return false;
        at++;
    }
    RANGE(self)->index = i;
    RANGE(self)->value = v;
    return true;
}

// arg: the argument index of start in m (-1 when start is the receiver).
void setRange(Vm *vm, IoObject *self, IoObject *m, int arg, IoObject *start, IoObject *end, IoObject *step) {
    double s;
    if (step && step != nil(vm)) {
        if (!isNum(vm, step)) argTypeError(vm, m, arg + 2, "Number", step);
        s = NUM(step);
    } else {
        // Without a step, Numbers count down when the end is below the start: 5 to 1 visits 5, 4,
        // 3, 2, 1. Sequences only go up.
        s = isNum(vm, start) && isNum(vm, end) && NUM(end) < NUM(start) ? -1 : 1;
    }
    if (isNum(vm, start)) {
        if (!isNum(vm, end)) argTypeError(vm, m, arg + 1, "Number", end);
        // The last test refuses steps too small to change the start as a double: 1e16 + 1 is still
        // 1e16, and the count would be of equal values.
        if (s == 0 || std::isnan(s) || NUM(start) + s == NUM(start))
            raise(vm, m, "Range step %s does not advance from %s", formatNumber(s).c_str(),
                  formatNumber(NUM(start)).c_str());
    } else if (isSeq(vm, start)) {
        if (!isSeq(vm, end)) argTypeError(vm, m, arg + 1, "Sequence", end);
        // Written as a negation so that NaN is refused too.
        if (!(s >= 1)) raise(vm, m, "a Range of Sequences needs a positive step");
        s = std::floor(s);
        // Symbols are immutable, so later in-place changes to the caller's Sequences cannot shift
        // the bounds.
        start = toSymbol(vm, start);
        end = toSymbol(vm, end);
    } else {
        argTypeError(vm, m, arg, "Number", start);
    }
    *RANGE(self) = RangeData{start, end, s, 0, start};
}

IoObject *newRange(Vm *vm, IoObject *proto, IoObject *m, IoObject *start, IoObject *end, IoObject *step) {
    IoObject *r = cloneObject(proto);
    setRange(vm, r, m, -1, start, end, step);
    return r;
}

IoObject *rangeProto(Vm *vm) { return slotGet(vm->core, symbol(vm, "Range")); }

// Calls f(i, value) for each value from the start until it answers true.
template <class F>
void eachValue(Vm *vm, IoObject *self, F &&f) {
    // The loop runs on a copy, so f may move the cursor or call setRange on this Range without
    // disturbing the walk. The copy is not marked, which is why hold keeps its bounds alive.
    RangeData d = *RANGE(self);
    IoObject *hold = newList(vm, {d.start, d.end});
    RetainScope rs(vm);
    if (numeric(vm, &d)) {
        double n = count(&d);
        for (double i = 0; i < n; i++) {
            rs.reset();
            if (f(size_t(i), retain(vm, numAt(vm, &d, i)))) break;
        }
        return;
    }
    IoObject *v = d.start;
    for (size_t i = 0; !pastEnd(v, d.end); i++) {
        rs.reset();
        LIST(hold)->push_back(v);  // the value stays rooted while f runs
        if (f(i, v)) break;
        // nextSeq must read v before the pop below takes away its root.
        v = nextSeq(vm, v, d.step);
        LIST(hold)->pop_back();
    }
}

// ---- methods ----

IoObject *range_setRange(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *start = argAt(vm, m, locals, 0);
    IoObject *end = argAt(vm, m, locals, 1);
    IoObject *step = argCount(m) > 2 ? argAt(vm, m, locals, 2) : nullptr;
    setRange(vm, self, m, 0, start, end, step);
    return self;
}

IoObject *range_first(IoObject *self, IoObject *, IoObject *) {
    RANGE(self)->index = 0;
    RANGE(self)->value = RANGE(self)->start;
    return RANGE(self)->start;
}

IoObject *range_rewind(IoObject *self, IoObject *locals, IoObject *m) {
    range_first(self, locals, m);
    return self;
}

IoObject *range_last(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    RangeData *d = RANGE(self);
    if (numeric(vm, d)) {
        double n = count(d);
        // An empty or endless range has no last value; the cursor stays put.
        if (n == 0 || std::isinf(n)) return nil(vm);
        moveTo(vm, self, n - 1);
    } else {
        // The length of a Sequence range is not known ahead, so this steps until moveTo refuses,
        // which leaves the cursor on the last value reached.
        while (moveTo(vm, self, RANGE(self)->index + 1)) {
        }
    }
    return RANGE(self)->value;
}

IoObject *range_next(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    return moveTo(vm, self, RANGE(self)->index + 1) ? self : nil(vm);
}

// At index 0 this asks for -1, which moveTo refuses, so the answer is nil and the cursor stays at
// the start.
IoObject *range_previous(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    return moveTo(vm, self, RANGE(self)->index - 1) ? self : nil(vm);
}

IoObject *range_value(IoObject *self, IoObject *, IoObject *) { return RANGE(self)->value; }
IoObject *range_index(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), RANGE(self)->index); }

IoObject *range_at(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // Truncation goes toward zero: 2.9 asks for index 2. The cursor moves to the value returned.
    double i = std::trunc(argNum(vm, m, locals, 0));
    if (!moveTo(vm, self, i)) raise(vm, m, "index %s is out of the Range", formatNumber(i).c_str());
    return RANGE(self)->value;
}

// Index of the value equal to v, if the range reaches it.
std::optional<double> indexOfValue(Vm *vm, IoObject *self, IoObject *v) {
    RangeData *d = RANGE(self);
    if (numeric(vm, d)) {
        if (!isNum(vm, v)) return std::nullopt;
        double i = (NUM(v) - NUM(d->start)) / d->step;
        // The division may round, so the value at i is computed again and must equal v exactly. In
        // 1 to 10 by 3, 7 gives index 2; 8 gives 2.33 and 13 gives 4, the count, so both are
        // refused.
        if (!(i >= 0) || i >= count(d) || i != std::floor(i) || NUM(numAt(vm, d, i)) != NUM(v)) return std::nullopt;
        return i;
    }
    std::optional<double> found;
    if (!isSeq(vm, v)) return found;
    eachValue(vm, self, [&](size_t i, IoObject *x) {
        if (sv(x) == sv(v)) found = double(i);
        // Values grow in pastEnd's order, so the search can stop once it has gone beyond v.
        return found || pastEnd(x, v);
    });
    return found;
}

IoObject *range_indexOf(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    auto i = indexOfValue(vm, self, argAt(vm, m, locals, 0));
    if (!i) return nil(vm);
    // Finding a value also moves the cursor onto it; contains uses the same search and does not.
    moveTo(vm, self, *i);
    return num(vm, *i);
}

IoObject *range_contains(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, indexOfValue(vm, self, argAt(vm, m, locals, 0)).has_value());
}

IoObject *range_asList(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    RangeData *d = RANGE(self);
    // Checked before building, as the count may be infinite. The length of a Sequence range is not
    // known here.
    if (numeric(vm, d)) guardSize(vm, m, count(d), sizeof(IoObject *));
    IoObject *out = newList(vm);
    eachValue(vm, self, [&](size_t, IoObject *x) {
        LIST(out)->push_back(x);
        return false;
    });
    return out;
}

IoObject *range_slice(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double from = argNum(vm, m, locals, 0), to = argNum(vm, m, locals, 1);
    double step = argCount(m) > 2 ? argNum(vm, m, locals, 2) : 1;
    if (!(step >= 1)) raise(vm, m, "slice step must be positive");
    IoObject *out = newList(vm);
    if (numeric(vm, RANGE(self)))
        guardSize(vm, m, std::max(0.0, (std::min(to, count(RANGE(self)) - 1) - from) / step), sizeof(IoObject *));
    eachValue(vm, self, [&](size_t i, IoObject *x) {
        double k = double(i);
        if (k > to) return true;
        // Both from and to are included. In 10 to 20, slice(1, 5, 2) takes indexes 1, 3 and 5: 11,
        // 13 and 15.
        if (k >= from && std::fmod(k - from, step) == 0) LIST(out)->push_back(x);
        return false;
    });
    return out;
}

// Runs the body over every value with the cursor put back afterwards;
// after(value, result) answers true to stop.
template <class F>
void runBody(IoObject *self, IoObject *locals, IoObject *m, F &&after) {
    Vm *vm = vmOf(self);
    Each body(vm, m, locals, false);
    RangeData saved = *RANGE(self);
    // The body may move the cursor, after which the Range no longer marks the saved value; the
    // list holds it until it is put back.
    IoObject *hold = newList(vm, {saved.value});
    eachValue(vm, self, [&](size_t i, IoObject *v) { return after(v, body.run(i, v)); });
    RANGE(self)->index = saved.index;
    RANGE(self)->value = (*LIST(hold))[0];
}

IoObject *range_foreach(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *result = nil(vm);
    runBody(self, locals, m, [&](IoObject *, IoObject *r) {
        result = r;
        return loopEnds(vm, result);
    });
    return result;
}

// map and select: continue skips the value, break ends the loop.
IoObject *collect(IoObject *self, IoObject *locals, IoObject *m, bool select) {
    Vm *vm = vmOf(self);
    IoObject *out = newList(vm);
    runBody(self, locals, m, [&](IoObject *v, IoObject *r) {
        Flow f = bodyFlow(vm);
        if (f != Flow::next) return f == Flow::stop;
        if (!select) LIST(out)->push_back(r);
        else if (truthy(vm, r)) LIST(out)->push_back(v);
        return false;
    });
    return out;
}

IoObject *range_map(IoObject *self, IoObject *locals, IoObject *m) { return collect(self, locals, m, false); }
IoObject *range_select(IoObject *self, IoObject *locals, IoObject *m) { return collect(self, locals, m, true); }

// ---- Number and Sequence ----

IoObject *range_to(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *end = argAt(vm, m, locals, 0);
    IoObject *step = argCount(m) > 1 ? argAt(vm, m, locals, 1) : nullptr;
    return newRange(vm, rangeProto(vm), m, self, end, step);
}

IoObject *range_toBy(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *end = argAt(vm, m, locals, 0);
    IoObject *step = argAt(vm, m, locals, 1);
    // setRange would take nil as "use the default step", so toBy, which requires a step, refuses
    // it here.
    if (!isNum(vm, step)) argTypeError(vm, m, 1, "Number", step);
    return newRange(vm, rangeProto(vm), m, self, end, step);
}

IoObject *number_nextInSequence(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double skip = argCount(m) > 0 ? argNum(vm, m, locals, 0) : 1;
    return num(vm, NUM(self) + skip);
}

IoObject *sequence_nextInSequence(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double skip = argCount(m) > 0 ? argNum(vm, m, locals, 0) : 1;
    guardSize(vm, m, skip);
    return nextSeq(vm, self, skip);
}

IoObject *sequence_levenshtein(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *other = argSeq(vm, m, locals, 0);
    std::string a(sv(self)), b(sv(other));
    // One row of the edit distance table: after pass i, row[j] is the distance from the first i
    // bytes of a to the first j bytes of b. For "ab" and "b" the row goes 0 1, then 1 1, then 2 1,
    // so the answer is 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            // Saved before it is overwritten, because the next column needs it as its diagonal.
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return num(vm, double(row[b.size()]));
}

template <Fn F>
IoObject *typedNumber(IoObject *self, IoObject *locals, IoObject *m) { return typed<F, &TagSet::number>(self, locals, m); }
template <Fn F>
IoObject *typedSeq(IoObject *self, IoObject *locals, IoObject *m) { return typed<F, &TagSet::sequence>(self, locals, m); }

}  // namespace

void initRange(Vm *vm) {
    IoTag *tag = newTag(vm, "Range", cloneWithData<RangeData>, freeData<RangeData>, rangeMark);
    IoObject *rp = newProto(vm, tag);
    IoObject *zero = num(vm, 0);
    // The proto is itself a Range, of the single value 0, so methods sent to it find data to read.
    setDataPtr(rp, new RangeData{zero, zero, 1, 0, zero});
    addMethodsOfKind(rp, {
        {"asList", range_asList},
        {"at", range_at},
        {"contains", range_contains},
        {"first", range_first},
        {"foreach", range_foreach},
        {"index", range_index},
        {"indexOf", range_indexOf},
        {"last", range_last},
        {"map", range_map},
        {"next", range_next},
        {"previous", range_previous},
        {"rewind", range_rewind},
        {"select", range_select},
        {"setRange", range_setRange},
        {"slice", range_slice},
        {"value", range_value},
    });
    slotSet(vm->core, symbol(vm, "Range"), rp);
    addMethods(vm->numberProto, {
        {"nextInSequence", typedNumber<number_nextInSequence>},
        {"to", typedNumber<range_to>},
        {"toBy", typedNumber<range_toBy>},
    });
    addMethods(vm->sequenceProto, {
        {"levenshtein", typedSeq<sequence_levenshtein>},
        {"nextInSequence", typedSeq<sequence_nextInSequence>},
        {"to", typedSeq<range_to>},
        {"toBy", typedSeq<range_toBy>},
    });
}

}  // namespace iovm
