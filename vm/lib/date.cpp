// Date: points in time as seconds since the epoch.
#include "vm.hpp"

#include <chrono>
#include <ctime>

namespace iovm {

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void *dateClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *d = allocObject(vm, vm->tags.date);
    setProtos(d, {proto});
    D(d)->data.d = D(proto)->data.d;
    return d;
}

IoObject *newDate(Vm *vm, double t) {
    IoObject *d = allocObject(vm, vm->tags.date);
    setProtos(d, {vm->dateProto});
    D(d)->data.d = t;
    return d;
}

IoObject *d_now(IoObject *self, IoObject *, IoObject *) { return newDate(V(self), nowSeconds()); }
IoObject *d_asNumber(IoObject *self, IoObject *, IoObject *) { return num(V(self), D(self)->data.d); }
IoObject *d_secondsSince(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (tagOf(o) != vm->tags.date) argTypeError(vm, m, 0, "Date", o);
    return num(vm, D(self)->data.d - D(o)->data.d);
}
IoObject *d_secondsSinceNow(IoObject *self, IoObject *, IoObject *) {
    return num(V(self), nowSeconds() - D(self)->data.d);
}
IoObject *d_fromNumber(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return newDate(vm, argNum(vm, m, locals, 0));
}

IoObject *d_asString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string fmt = argCount(m) > 0 ? std::string(sv(argSeq(vm, m, locals, 0))) : "%Y-%m-%d %H:%M:%S";
    std::time_t t = std::time_t(D(self)->data.d);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[512];
    size_t n = std::strftime(buf, sizeof buf, fmt.c_str(), &tm);
    return newSeq(vm, std::string_view(buf, n), true);
}

template <int std::tm::*F, int Offset>
IoObject *field(IoObject *self, IoObject *, IoObject *) {
    std::time_t t = std::time_t(D(self)->data.d);
    std::tm tm{};
    localtime_r(&t, &tm);
    return num(V(self), tm.*F + Offset);
}

}  // namespace

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::date>;

void initDate(Vm *vm) {
    vm->tags.date = newTag(vm, "Date", dateClone, nullptr, nullptr);
    IoObject *dp = allocObject(vm, vm->tags.date);
    setProtos(dp, {vm->objectProto});
    D(dp)->data.d = nowSeconds();
    vm->dateProto = dp;
    slotSet(dp, vm->sym.type, symbol(vm, "Date"));
    addMethods(dp, {
        {"now", T<d_now>},
        {"asNumber", T<d_asNumber>},
        {"secondsSince", T<d_secondsSince>},
        {"secondsSinceNow", T<d_secondsSinceNow>},
        {"fromNumber", T<d_fromNumber>},
        {"asString", T<d_asString>},
        {"year", T<field<&std::tm::tm_year, 1900>>},
        {"month", T<field<&std::tm::tm_mon, 1>>},
        {"day", T<field<&std::tm::tm_mday, 0>>},
        {"hour", T<field<&std::tm::tm_hour, 0>>},
        {"minute", T<field<&std::tm::tm_min, 0>>},
        {"second", T<field<&std::tm::tm_sec, 0>>},
    });
    slotSet(vm->core, symbol(vm, "Date"), dp);
}

}  // namespace iovm
