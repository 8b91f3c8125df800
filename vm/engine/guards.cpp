// Guards shared by native methods: argument checks, allocation sizes and
// sorting.
#include "native.hpp"

#include <cmath>

namespace iovm {

namespace {
constexpr double kMaxBytes = double(uint64_t(1) << 33);  // one request may ask for at most 8 GiB
}

void guardSize(Vm *vm, IoObject *m, double n, size_t itemSize) {
    if (std::isnan(n) || n < 0 || n * double(itemSize ? itemSize : 1) > kMaxBytes)
        raise(vm, m, "requested size %s is out of range", formatNumber(n).c_str());
    roomFor(vm, size_t(n * double(itemSize ? itemSize : 1)));
}

// A bottom-up merge sort that touches only indexes inside the arrays, so an
// inconsistent comparator can only give an unsorted result. A list of the
// items keeps them rooted while comparisons run scripts.
void sortObjects(Vm *vm, std::vector<IoObject *> &items, const std::function<bool(IoObject *, IoObject *)> &less) {
    size_t n = items.size();
    if (n < 2) return;
    retain(vm, newList(vm, items));
    std::vector<IoObject *> buf(n);
    RetainScope rs(vm);
    size_t steps = 0;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                rs.reset();
                pollInterruptEvery(vm, ++steps);
                buf[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            }
            while (i < mid) buf[k++] = items[i++];
            while (j < hi) buf[k++] = items[j++];
        }
        items.swap(buf);
    }
}

double argNum(Vm *vm, IoObject *m, IoObject *locals, int i) {
    IoObject *v = argAt(vm, m, locals, i);
    if (!isNum(vm, v)) argTypeError(vm, m, i, "Number", v);
    return NUM(v);
}

double argSize(Vm *vm, IoObject *m, IoObject *locals, int i) {
    double d = argNum(vm, m, locals, i);
    if (d < 0) raise(vm, m, "IoMessage_locals_sizetArgAt_ attempt to get size_t value from negative number %s", formatNumber(d).c_str());
    return d;
}

IoObject *compareArg(Vm *vm, IoObject *m, IoObject *locals) {
    if (argCount(m) < 1) raiseAssertion(vm, m, "compare requires argument");
    return argAt(vm, m, locals, 0);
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

IoObject *argList(Vm *vm, IoObject *m, IoObject *locals, int i) {
    IoObject *v = argAt(vm, m, locals, i);
    if (!isList(vm, v)) argTypeError(vm, m, i, "List", v);
    return v;
}

}  // namespace iovm
