// IoDStruct for a record and a class type against the fake VM: prototypes,
// clones, pins, accessors, method callers and record conversions.
#include "fake_vm.hpp"
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace iowrap;
using FakeVm = fakevm::Vm;

namespace {

// The binding below leaves out n, so it gets no slots and no line in the show dump, yet it still
// has to travel with each copy of the record. Tests fill records by position, so Rec{5, "five", 9}
// sets i, s and n and leaves b, d and l at their defaults; reordering the members would change
// what those tests mean.
struct Rec {
    std::int32_t i = 0;
    std::string s;
    std::int32_t n = 0;
    bool b = false;
    double d = 0;
    std::int64_t l = 0;
};

// Since the destructor is not virtual, an instance has to be deleted as the type it was created
// with. Keep it so: TenCounter relies on this to check that the binding remembers the created
// type.
class Counter {
public:
    virtual void bump() { ++count; }
    // Returns the running total, not the sum of this call: from a count of 0, add(5, "abc") gives
    // 0 + 5 + 3 = 8.
    std::int32_t add(std::int32_t a, const std::string &s) {
        count += a + static_cast<std::int32_t>(s.size());
        return count;
    }
    std::int32_t get() const { return count; }
    void fail() { throw std::runtime_error("bad"); }
    std::int32_t count = 0;
};

class TenCounter : public Counter {
public:
    void bump() override { count += 10; }
    std::vector<int> payload = std::vector<int>(16); // makes a wrong-type delete visible to ASan
};

} // namespace

// The order of the fields sets the order of both the slots and the show lines that the tests
// compare. The specialization has to come before the first use that instantiates IoDStruct<Rec>.
template <>
struct iowrap::Binding<Rec>
    : Record<"Rec", HostRules, Field<"i", &Rec::i>, Field<"s", &Rec::s>, Field<"b", &Rec::b>, Field<"d", &Rec::d>,
             Field<"l", &Rec::l>> {};

template <>
struct iowrap::Binding<Counter> : Class<"Counter", HostRules, Method<"bump", &Counter::bump>, Method<"add", &Counter::add>,
                                        Method<"get", &Counter::get>, Method<"fail", &Counter::fail>> {};

using RecD = IoDStruct<Rec>;
using CounterD = IoDStruct<Counter>;

// The asserts also prove that the function works in constant expressions. Only a lowercase first
// letter changes: "name" gives "setName", while "_x" and "Up" are just prefixed.
static_assert(makeSetterMethodName("i") == "setI");
static_assert(makeSetterMethodName("name") == "setName");
static_assert(makeSetterMethodName("_x") == "set_x");
static_assert(makeSetterMethodName("Up") == "setUp");
// The view is built from a bare pointer, so it reads up to a terminating zero; a stored name
// without one would not compile here.
static_assert(std::string_view(setterNameOf<"s">.data()) == "setS");

namespace {

// Flushing first keeps earlier buffered output out of the capture, and flushing afterwards brings
// what f printed into it. Calls must not nest, and f must not let an exception out, or the capture
// would stay open; expected throws are therefore checked inside f.
std::string captured(const std::function<void()> &f) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

class Bound : public ::testing::Test {
protected:
    // The state is deleted here, not in a destructor, because pins come back as its objects are
    // freed and the count can be checked only after that. Anything else a test pins must be
    // released by the end of its body.
    void TearDown() override {
        delete vm;
        vm = nullptr;
        // Every object freed with its state gave its pin back.
        EXPECT_EQ(0u, nativeRoots().size());
    }
    // Held by pointer so that a test can end the state early and put a new one in its place;
    // TearDown frees whichever is current.
    FakeVm *vm = new FakeVm;
    VmScope inVm; // conversions called here run as from a native of the VM
};

} // namespace

TEST(SetterName, EmptyNameIsARangeError) { EXPECT_THROW(makeSetterMethodName(""), std::out_of_range); }

TEST_F(Bound, RegistrationPutsThePrototypeInTheLobbyOnceAndPrintsNothing) {
    EXPECT_EQ("", captured([&] { RecD::registerProto(vm->state()); }));
    IoObject *proto = vm->lookup(vm->lobby(), "Rec");
    ASSERT_NE(nullptr, proto);
    // The address of RecD::proto is the key under which the state keeps the prototype, so this
    // lookup and the lobby slot must lead to the same object.
    EXPECT_EQ(proto, IoState_protoWithInitFunction_(vm->state(), &RecD::proto));
    EXPECT_EQ((std::vector<std::string>{"show", "i", "setI", "s", "setS", "b", "setB", "d", "setD", "l", "setL"}),
              vm->slotNames(proto));
    EXPECT_EQ(1u, nativeRoots().pins(RecD::data(proto)));
    EXPECT_STREQ("Rec", IoObject_name(proto));
    EXPECT_EQ(vm->state(), IoObject_state(proto));

    RecD::registerProto(vm->state());
    EXPECT_EQ(proto, vm->lookup(vm->lobby(), "Rec"));
    // A repeated registration must not build a second record: the one root is still the first
    // prototype's.
    EXPECT_EQ(1u, nativeRoots().size());

    // Another state on this thread gets a prototype of its own.
    FakeVm other;
    RecD::registerProto(other.state());
    IoObject *otherProto = other.lookup(other.lobby(), "Rec");
    ASSERT_NE(nullptr, otherProto);
    EXPECT_NE(proto, otherProto);
    EXPECT_EQ(other.state(), IoObject_state(otherProto));
    IoObject *c = nullptr;
    // new_ has to clone the prototype of the state it is given, although the first state's was
    // registered earlier on the same thread.
    EXPECT_EQ("rawClone\n", captured([&] { c = RecD::new_(other.state()); }));
    EXPECT_EQ(other.state(), IoObject_state(c));
    EXPECT_EQ(proto, vm->lookup(vm->lobby(), "Rec"));
}

TEST_F(Bound, FreeingThePrototypeWithItsStateAllowsANewRegistration) {
    RecD::registerProto(vm->state());
    // Freeing the state takes the prototype with it, so the binding must not go on treating the
    // type as registered; a remembered pointer would dangle here.
    delete vm;
    vm = new FakeVm;
    RecD::registerProto(vm->state());
    EXPECT_NE(nullptr, vm->lookup(vm->lobby(), "Rec"));
}

TEST_F(Bound, RecordClonesOwnTheirStorageWithOnePinEach) {
    IoObject *a = nullptr;
    // Nothing registered the type before this call, so the conversion does it on demand; the
    // lookup below finds the prototype.
    EXPECT_EQ("rawClone\n", captured([&] { a = IoObjectFrom<Rec>(vm->state(), Rec{5, "five", 9}); }));
    IoObject *proto = vm->lookup(vm->lobby(), "Rec");
    ASSERT_TRUE(RecD::is_(a));
    EXPECT_EQ(5, RecD::data(a)->i);
    EXPECT_EQ("five", RecD::data(a)->s);
    // n has no slot, so its value shows that the record is copied whole and not field by field
    // through the binding.
    EXPECT_EQ(9, RecD::data(a)->n);
    EXPECT_NE(RecD::data(proto), RecD::data(a));
    EXPECT_EQ(1u, nativeRoots().pins(RecD::data(a)));

    IoObject *b = nullptr;
    EXPECT_EQ("rawClone\n", captured([&] { b = IOCLONE(a); }));
    EXPECT_NE(RecD::data(a), RecD::data(b));
    EXPECT_EQ("five", RecD::data(b)->s);
    EXPECT_EQ(1u, nativeRoots().pins(RecD::data(b)));
    // One root each for the prototype, a and b. Equal totals for roots and pins mean that no
    // record is pinned twice.
    EXPECT_EQ(3u, nativeRoots().size());
    EXPECT_EQ(3u, nativeRoots().totalPins());

    // Value semantics: a setter changes one object only.
    captured([&] { vm->send(b, "setI", vm->message({vm->number(-3)})); });
    EXPECT_EQ(-3, RecD::data(b)->i);
    EXPECT_EQ(5, RecD::data(a)->i);
    EXPECT_EQ(0, RecD::data(proto)->i);
}

TEST_F(Bound, NewClonesStartFromThePrototypesCurrentRecord) {
    RecD::registerProto(vm->state());
    IoObject *proto = vm->lookup(vm->lobby(), "Rec");
    // Sent to the prototype itself, this changes the record that later clones copy. new_ keeps
    // that copy, while newWithData replaces it with the record given.
    vm->send(proto, "setS", vm->message({vm->sequence("changed")}));
    IoObject *plain = nullptr;
    IoObject *given = nullptr;
    EXPECT_EQ("rawClone\nrawClone\n", captured([&] {
                  plain = RecD::new_(vm->state());
                  given = RecD::newWithData(vm->state(), Rec{1, "given"});
              }));
    EXPECT_EQ("changed", RecD::data(plain)->s);
    EXPECT_EQ("given", RecD::data(given)->s);
}

TEST_F(Bound, GettersAndSettersConvertEachFieldType) {
    IoObject *r = nullptr;
    captured([&] { r = RecD::new_(vm->state()); });
    // The second argument is surplus: the setter must evaluate index 0 alone, so 99 is never asked
    // for.
    IoObject *m2 = vm->message({vm->sequence("12.5"), vm->number(99)});
    EXPECT_EQ(r, vm->send(r, "setD", m2));
    EXPECT_EQ(std::vector<int>{0}, FakeVm::messageOf(m2).asked); // only argument 0
    vm->send(r, "setB", vm->message({vm->state()->ioTrue}));
    // 1e10 is beyond the 32-bit maximum of 2147483647, so a conversion that passed through a
    // 32-bit integer would not give it back.
    vm->send(r, "setL", vm->message({vm->number(1e10)}));
    vm->send(r, "setI", vm->message({vm->sequence("7")}));
    vm->send(r, "setS", vm->message({vm->sequence("txt")}));

    IoObject *withArgs = vm->message({vm->number(1)});
    EXPECT_EQ(7.0, IoNumber_asDouble(vm->send(r, "i", withArgs)));
    EXPECT_TRUE(FakeVm::messageOf(withArgs).asked.empty());
    EXPECT_EQ("txt", FakeVm::bytesOf(vm->send(r, "s", vm->message({}))));
    EXPECT_EQ(vm->state()->ioTrue, vm->send(r, "b", vm->message({})));
    EXPECT_EQ(12.5, IoNumber_asDouble(vm->send(r, "d", vm->message({}))));
    EXPECT_EQ(1e10, IoNumber_asDouble(vm->send(r, "l", vm->message({}))));
    EXPECT_TRUE(vm->errors().empty());
}

TEST_F(Bound, SetterWithAnUnconvertibleArgumentKeepsTheField) {
    IoObject *r = nullptr;
    captured([&] { r = RecD::newWithData(vm->state(), Rec{1, "keep"}); });
    // Conversion is one-way here: a sequence such as "7" is accepted for a number field, but a
    // number is refused for a string. The assignment must come after the conversion succeeds, or
    // the old text would be lost.
    EXPECT_THROW(vm->send(r, "setS", vm->message({vm->number(3)})), AssertionFailure);
    EXPECT_EQ("Unsupported type 'Number'", vm->errors().back());
    EXPECT_EQ("keep", RecD::data(r)->s);
}

TEST_F(Bound, ShowDumpsTheBoundFields) {
    IoObject *r = nullptr;
    captured([&] { r = RecD::newWithData(vm->state(), Rec{100, "start", 55, true, 2.5, -4}); });
    char header[64];
    // The address differs from run to run, so the expected header is built from the live record.
    // The width of 8 is a minimum; with 16 digits the line takes 29 characters, well within the
    // buffer.
    std::snprintf(header, sizeof header, " Rec[ptr:0x%08" PRIxPTR "]\n", reinterpret_cast<std::uintptr_t>(RecD::data(r)));
    IoObject *m = vm->message({vm->number(1)});
    IoObject *answer = nullptr;
    EXPECT_EQ(std::string(header) +
                  "  int i \t= 100\n"
                  "  string s \t= start\n"
                  "  bool b \t= true\n"
                  "  double d \t= 2.5\n"
                  "  int64_t l \t= -4\n",
              captured([&] { answer = vm->send(r, "show", m); }));
    EXPECT_EQ(r, answer);
    EXPECT_TRUE(FakeVm::messageOf(m).asked.empty());
}

TEST_F(Bound, RecordConversionBackChecksTheType) {
    IoObject *r = nullptr;
    captured([&] { r = RecD::newWithData(vm->state(), Rec{1, "one"}); });
    Rec out;
    EXPECT_EQ("name: Rec\npass\n", captured([&] { out = IoObjectTo<Rec>(r); }));
    EXPECT_EQ("one", out.s);
    // The conversion hands out a copy, so editing it must leave the VM object's record alone.
    out.s = "changed";
    EXPECT_EQ("one", RecD::data(r)->s);

    EXPECT_EQ("name: Number\nerror\n", captured([&] { EXPECT_THROW(IoObjectTo<Rec>(vm->number(3)), AssertionFailure); }));
    EXPECT_EQ("IoObjectTo() got 'Number'. expected 'Rec'.", vm->errors().back());
}

TEST_F(Bound, TypeTestTellsBoundTypesApart) {
    IoObject *r = nullptr;
    IoObject *c = nullptr;
    captured([&] {
        r = RecD::new_(vm->state());
        c = CounterD::new_(vm->state());
    });
    IoObject *recProto = vm->lookup(vm->lobby(), "Rec");
    IoObject *counterProto = vm->lookup(vm->lobby(), "Counter");
    EXPECT_TRUE(RecD::is_(recProto));
    EXPECT_TRUE(RecD::is_(r));
    EXPECT_FALSE(RecD::is_(c));
    // Objects of the VM's own types must give a plain false rather than an error.
    EXPECT_FALSE(RecD::is_(vm->number(1)));
    EXPECT_FALSE(RecD::is_(vm->sequence("x")));
    EXPECT_TRUE(CounterD::is_(counterProto));
    EXPECT_TRUE(CounterD::is_(c));
    EXPECT_FALSE(CounterD::is_(r));
}

TEST_F(Bound, CompareIsIdentityOfTheStorage) {
    IoObject *a = nullptr, *b = nullptr, *c1 = nullptr, *c2 = nullptr, *c3 = nullptr;
    captured([&] {
        a = RecD::new_(vm->state());
        b = IOCLONE(a);
        c1 = CounterD::new_(vm->state());
        c2 = IOCLONE(c1);
        c3 = CounterD::newWithData(vm->state(), new Counter);
    });
    IoTag *recTag = IoObject_tag(a);
    EXPECT_EQ(0, recTag->compareFunc(a, a));
    // b starts with the same contents as a, so comparing by value would wrongly call them equal.
    EXPECT_NE(0, recTag->compareFunc(a, b));
    // Swapping the operands must flip the sign, otherwise an ordering built on this function would
    // contradict itself.
    EXPECT_EQ(-recTag->compareFunc(a, b), recTag->compareFunc(b, a));
    IoTag *counterTag = IoObject_tag(c1);
    EXPECT_EQ(0, counterTag->compareFunc(c1, c2)); // one shared instance
    EXPECT_NE(0, counterTag->compareFunc(c1, c3));
}

TEST_F(Bound, ReceiversThatAreNotTheTypeAreRefused) {
    RecD::registerProto(vm->state());
    IoObject *notRec = vm->object("Object");
    // The getter is called directly, so the foreign receiver reaches its type check without
    // depending on slot lookup.
    auto getter = &RecD::getterFunc<Field<"i", &Rec::i>>;
    EXPECT_THROW(getter(notRec, vm->lobby(), vm->message({})), AssertionFailure);
    EXPECT_EQ("Receiver is 'Object'. expected 'Rec'.", vm->errors().back());
}

// ---------------------------------------------------------------------------
// Class types

TEST_F(Bound, ClassPrototypeHasOnlyItsMethodsAndClonesShareTheInstance) {
    EXPECT_EQ("", captured([&] { CounterD::registerProto(vm->state()); }));
    IoObject *proto = vm->lookup(vm->lobby(), "Counter");
    ASSERT_NE(nullptr, proto);
    EXPECT_EQ((std::vector<std::string>{"bump", "add", "get", "fail"}), vm->slotNames(proto));
    Counter *shared = CounterD::data(proto);
    EXPECT_EQ(0, shared->count);

    IoObject *c = nullptr;
    EXPECT_EQ("rawClone\n", captured([&] { c = CounterD::new_(vm->state()); }));
    EXPECT_EQ(shared, CounterD::data(c));
    // The prototype and the clone each hold one pin on the same instance, which must live until
    // both are gone.
    EXPECT_EQ(2u, nativeRoots().pins(shared));

    IoObject *m = vm->message({vm->number(1)}, 1);
    // bump returns void, so the call answers its receiver.
    EXPECT_EQ(c, vm->send(c, "bump", m));
    EXPECT_TRUE(FakeVm::messageOf(m).asked.empty()); // arguments of a method without parameters are ignored
    EXPECT_EQ(1, shared->count);
    EXPECT_EQ(1.0, IoNumber_asDouble(vm->send(proto, "get", vm->message({}))));
    EXPECT_TRUE(vm->errors().empty());
}

TEST_F(Bound, NewWithDataTakesTheInstanceAndLeavesNoPinBehind) {
    CounterD::registerProto(vm->state());
    Counter *shared = CounterD::data(vm->lookup(vm->lobby(), "Counter"));
    // Passed as TenCounter and not as Counter *, so the binding can learn the real type to delete.
    // Ownership goes to the VM object; the test must not delete it.
    auto *own = new TenCounter;
    IoObject *c = nullptr;
    EXPECT_EQ("rawClone\n", captured([&] { c = CounterD::newWithData(vm->state(), own); }));
    EXPECT_EQ(static_cast<Counter *>(own), CounterD::data(c));
    EXPECT_EQ(1u, nativeRoots().pins(own));
    // The new object is a clone, and clones start out sharing the prototype's instance. Switching
    // to own must give that pin back, or shared would be left with 2.
    EXPECT_EQ(1u, nativeRoots().pins(shared)); // the prototype's own pin only

    vm->send(c, "bump", vm->message({})); // dynamic dispatch reaches the override
    EXPECT_EQ(10, own->count);
    EXPECT_EQ(0, shared->count);

    IoObject *cc = nullptr;
    captured([&] { cc = IOCLONE(c); });
    EXPECT_EQ(static_cast<Counter *>(own), CounterD::data(cc));
    EXPECT_EQ(2u, nativeRoots().pins(own));

    // A null pointer literal has no type to deduce from, hence the explicit template argument.
    EXPECT_THROW(CounterD::newWithData<Counter>(vm->state(), nullptr), AssertionFailure);
}

TEST_F(Bound, MethodsWithParametersParseConvertAndAnswer) {
    IoObject *c = nullptr;
    captured([&] { c = CounterD::new_(vm->state()); });
    IoObject *m = vm->message({vm->number(5), vm->sequence("abc")});
    IoObject *answer = vm->send(c, "add", m);
    ASSERT_TRUE(ISNUMBER(answer));
    EXPECT_EQ(8.0, IoNumber_asDouble(answer));
    EXPECT_EQ((std::vector<int>{0, 1}), FakeVm::messageOf(m).asked);

    IoObject *wrong = vm->message({vm->number(5)});
    EXPECT_THROW(vm->send(c, "add", wrong), AssertionFailure);
    EXPECT_EQ("Io Assertion 'args error'", vm->errors().at(0));
    // Index 1 is asked for although the message holds one argument. The call is refused before add
    // runs, so the count stays at 8.
    EXPECT_EQ((std::vector<int>{0, 1}), FakeVm::messageOf(wrong).asked);
    EXPECT_EQ(8, CounterD::data(c)->count);
}

TEST_F(Bound, MethodExceptionsBecomeVmErrors) {
    IoObject *c = nullptr;
    captured([&] { c = CounterD::new_(vm->state()); });
    EXPECT_THROW(vm->send(c, "fail", vm->message({})), AssertionFailure);
    EXPECT_EQ("Caught C++-Exception 'bad'", vm->errors().back());
    // With a raise that does not return, Raise must leave the adapter unchanged: AssertionFailure
    // arises only when control comes back from the raise.
    vm->raiseThrows(true);
    EXPECT_THROW(vm->send(c, "fail", vm->message({})), fakevm::Raise);
}
