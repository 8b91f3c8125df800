// Adapters raise last: on a VM whose raise leaves the frames between it and
// the script's `try` without running their destructors, nothing an adapter
// made may still be alive when it raises, and no mark it set may be pending
// while Io code runs. The fake VM looks from inside its raise and its
// argument evaluation.
#include "fake_vm.hpp"
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace iowrap;
using FakeVm = fakevm::Vm;

namespace {

// Counts the values alive.
struct Tracked {
    static inline int alive = 0;
    Tracked() { ++alive; }
    Tracked(const Tracked &) { ++alive; }
    ~Tracked() { --alive; }
};

void takesTwo(Tracked, const std::string &) {}
void throwsHolding(Tracked) {
    Tracked local;
    throw std::runtime_error("held");
}

struct Rec {
    std::int32_t i = 0;
    std::string s;
};
class Obj {
public:
    void take(Tracked, std::int32_t) {}
};

} // namespace

template <>
struct iowrap::Convert<Tracked> {
    static std::string kind() { return "Tracked"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o); }
    static Tracked to(IoObject *) { return {}; }
    static IoObject *from(IoState *s, const Tracked &) { return IoNumber_newWithDouble_(s, 0); }
};
template <>
struct iowrap::Binding<Rec> : Record<"Rec", Field<"i", &Rec::i>, Field<"s", &Rec::s>> {};
template <>
struct iowrap::Binding<Obj> : Class<"Obj", Method<"take", &Obj::take>> {};

TEST(RaiseLast, NothingAnAdapterMadeIsAliveWhenItRaises) {
    FakeVm vm;
    VmScope inVm;
    struct Seen {
        int alive;
        bool adapterSide;
    };
    std::vector<Seen> seen;
    vm.onRaise([&] { seen.push_back({Tracked::alive, detail::side == detail::Side::adapter}); });
    // Io code runs outside any stretch marked as converting: an Io exception
    // that leaves the adapter without its destructors leaves no mark behind.
    int evaluatedConverting = 0;
    vm.onEvaluate([&] { evaluatedConverting += detail::side == detail::Side::adapter; });
    IoObject *lobby = vm.lobby();
    // Runs the VM method function of `method` on `target` as the VM would.
    auto activate = [&](IoObject *method, IoObject *target, IoObject *m) {
        IoObject_tag(method)->activateFunc(method, target, lobby, m, nullptr);
    };
    IoObject *defTwo = def(lobby, "two", &takesTwo);
    IoObject *defThrows = def(lobby, "throws", &throwsHolding);
    IoDStruct<Obj>::registerProto(vm.state());
    IoObject *obj = IoState_protoWithInitFunction_(vm.state(), &IoDStruct<Obj>::proto);
    IoDStruct<Rec>::registerProto(vm.state());
    IoObject *rec = IoState_protoWithInitFunction_(vm.state(), &IoDStruct<Rec>::proto);

    struct Case {
        const char *label;
        std::function<void()> run;
        const char *error;
    };
    const Case cases[] = {
        {"IoFunctionWrap, second argument refused",
         [&] { IoFunctionWrap<takesTwo>(lobby, lobby, vm.message({vm.number(1), vm.number(2)})); },
         "Unsupported type 'Number'"},
        {"IoFunctionWrap, function throws", [&] { IoFunctionWrap<throwsHolding>(lobby, lobby, vm.message({vm.number(1)})); },
         "Caught C++-Exception 'held'"},
        {"def, second argument refused", [&] { activate(defTwo, lobby, vm.message({vm.number(1), vm.number(2)})); },
         "argument 1 to method 'two' must be a Sequence, not a 'Number'"},
        {"def, function throws", [&] { activate(defThrows, lobby, vm.message({vm.number(1)})); },
         "Caught C++-Exception 'held'"},
        {"class method, second argument refused",
         [&] { vm.send(obj, "take", vm.message({vm.number(1), vm.sequence("x")})); },
         "argument 1 to method 'take' must be a Number, not a 'Sequence'"},
        {"record setter refused", [&] { vm.send(rec, "setS", vm.message({vm.number(1)})); },
         "argument 0 to method 'setS' must be a Sequence, not a 'Number'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        seen.clear();
        EXPECT_THROW(c.run(), AssertionFailure); // the fake's raise returns
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(0, seen[0].alive);
        EXPECT_FALSE(seen[0].adapterSide);
        EXPECT_EQ(c.error, vm.errors().back());
    }
    EXPECT_EQ(0, evaluatedConverting);
}
