// The binding's conversion rules on the real VM: which entry points keep the
// host rules and which are strict, user conversions asked before they
// convert, records in overloads, binary text, exact integers and enums; core
// kinds known by their state's own tags; the per-state trace switch.
#include "captured_vm.hpp"
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace iowrap;

namespace {

using capturedvm::printed;

// A Vm whose printing is captured (its bound types do not trace).
using Rules = capturedvm::CapturedVm;

// Division truncates toward zero. The argument has to become an int32_t first, and that step is
// where the rule families differ: 7.9 is cut to 7 and gives 3 by the host rules, but is refused by
// the strict ones.
std::int32_t half(std::int32_t x) { return x / 2; }
std::int32_t noArgs() { return 1; }

// A user's conversion that reads a Number's value without checking: only
// its accepts() keeps other kinds away.
struct Celsius {
    double degrees;
};

// The default of 0 is what a script sees in a field it hasn't set.
struct Point {
    std::int32_t x = 0;
};
// Has the same layout as Point, so only the bound type can tell the two apart when an overload is
// chosen.
struct Quad {
    std::int32_t q = 0;
};

// Bound with a constructor, two methods and a property. `total` is public because the binding
// takes a pointer to it, and value() reads the same member.
class Counter {
public:
    Counter() = default;
    explicit Counter(std::int32_t start) : total(start) {}
    // Returns nothing, yet scripts can chain on it: in `Counter with(2) add(3) value` the call
    // answers its receiver, giving 5.
    void add(std::int32_t n) { total += n; }
    std::int32_t value() const { return total; }
    std::int32_t total = 0;
};
// Adds nothing to Counter, but a Binding is specialised per C++ type, so a second type is needed
// to bind the same member functions under HostRules.
class HostCounter : public Counter {};

// The values have a gap: 3 lies between the smallest and the largest but is no enumerator, and
// must be refused.
enum class Plain { one = 1, two = 2, five = 5 };
// Names only the two ends. The EnumRange below makes the values between them valid as well.
enum class Wide : std::int32_t { low = 0, high = 1000 };

// Another type whose name is a core prototype's.
struct NotAMap {
    std::int32_t v = 0;
};

} // namespace

// kind() supplies the word used in messages such as "must be a Celsius", and accepts() has to be
// asked before to(). The latter reads the Number member of the object's data directly, which for a
// Sequence would be the wrong member.
template <>
struct iowrap::Convert<Celsius> {
    static std::string kind() { return "Celsius"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o); }
    static Celsius to(IoObject *o) { return {IoObject_deref(o)->data.d}; }
    static IoObject *from(IoState *s, const Celsius &c) { return IoNumber_newWithDouble_(s, c.degrees); }
};
namespace {
// A named function, because IoFunctionWrap takes the function itself as its template argument.
double degreesOf(Celsius c) { return c.degrees; }
} // namespace

// Accepts whatever lies from `first` to `last`, named or not: 500 passes and 1001 is refused.
template <>
struct iowrap::EnumRange<Wide> {
    static constexpr Wide first = Wide::low, last = Wide::high;
};

template <>
struct iowrap::Binding<Point> : Record<"Point", Field<"x", &Point::x>> {};
template <>
struct iowrap::Binding<Quad> : Record<"Quad", Field<"q", &Quad::q>> {};
// Scripts reach the constructor as `with`, and the property gives them both `total` and
// `setTotal`.
template <>
struct iowrap::Binding<Counter> : Class<"Counter", Ctor<std::int32_t>, Method<"add", &Counter::add>,
                                        Method<"value", &Counter::value>, Property<"total", &Counter::total>> {};
// HostRules in the list switches the methods to the lenient conversions, so add("4") counts as 4.
// There is no Ctor here, so the test makes its instance with clone.
template <>
struct iowrap::Binding<HostCounter>
    : Class<"HostCounter", HostRules, Method<"add", &Counter::add>, Method<"value", &Counter::value>> {};
// Compiles like any other record. The clash with the core Map is found only when the type is
// bound.
template <>
struct iowrap::Binding<NotAMap> : Record<"Map", Field<"v", &NotAMap::v>> {};

// ---------------------------------------------------------------------------
// Rule families

// The same function by the host rules (IoFunctionWrap) and the strict ones (def).
TEST_F(Rules, HostRulesOnlyWhereAskedForStrictEverywhereElse) {
    // With 3e10 the host rules arrive at -2147483648, the lowest int32_t, and half of that is the
    // expected -1073741824. The strict rules report the same value as out of range.
    IoObject_addMethod_(vm.lobby(), IOSYMBOL(vm.state(), "halfW"), IoFunctionWrap<half>);
    IoObject_addMethod_(vm.lobby(), IOSYMBOL(vm.state(), "noneW"), IoFunctionWrap<noArgs>);
    vm.def("half", &half);
    vm.def("none", &noArgs);
    // The same function through def, but with HostRules named: it must convert and count its
    // arguments just as halfW does.
    def<HostRules>(vm.lobby(), "halfH", &half);
    expectResults({
        {"halfW(\"12\")", "6"},
        {"halfW(3e10)", "-1073741824"},
        {"halfW(7.9)", "3"},
        {"halfW(1, 2)", "Io Assertion 'args error'"},
        {"noneW(1)", "Io Assertion 'args error'"},
        {"halfH(\"12\")", "6"},
        {"halfH()", "Io Assertion 'args error'"},
        {"half(\"12\")", "argument 0 to method 'half' must be a Number, not a 'Sequence'"},
        {"half(3e10)", "argument 0 to method 'half': 30000000000 is out of range for int32_t"},
        {"half(7.9)", "argument 0 to method 'half': 7.9 is not an integer (int32_t)"},
        {"half(1, 2)", "method 'half(Number)' takes 1 argument, not 2"},
        {"none(1)", "method 'none()' takes 0 arguments, not 1"},
    });
}

// The native rules: nothing is counted, a missing argument is nil, a
// std::optional one left out is empty and given must be its value's kind.
TEST_F(Rules, NativeRulesReadArgumentsAsTheVmsNativesDo) {
    def<NativeRules>(vm.lobby(), "halfN", &half);
    // Leaving out `by` gives 2 * 10 = 20. Passing nil is not the same as leaving it out and is an
    // error here, whereas the strict rules take nil as an empty optional.
    def<NativeRules>(vm.lobby(), "scaled", [](double x, std::optional<double> by) { return x * by.value_or(10); });
    expectResults({
        {"halfN(7, \"extra\")", "3"},
        {"halfN", "argument 0 to method 'halfN' must be a Number, not a 'nil'"},
        {"halfN(7.9)", "argument 0 to method 'halfN': 7.9 is not an integer (int32_t)"},
        {"scaled(2)", "20"},
        {"scaled(2, 3)", "6"},
        {"scaled(2, nil)", "argument 1 to method 'scaled' must be a Number, not a 'nil'"},
        {"scaled(2, \"3\")", "argument 1 to method 'scaled' must be a Number, not a 'Sequence'"},
    });
}

// Both types run the same member functions, so any difference in the results comes from HostRules
// in the second binding. Under it value(99) ignores its surplus argument, while add(1, 2) is still
// refused.
TEST_F(Rules, ClassMethodsPropertiesAndConstructorsAreStrictUnlessTheBindingAsks) {
    vm.bind<Counter>();
    vm.bind<HostCounter>();
    expectResults({
        {"Counter with(2) add(3) value", "5"},
        {"Counter with(2) add(\"3\")", "argument 0 to method 'add' must be a Number, not a 'Sequence'"},
        {"Counter with(2) value(1)", "method 'value()' takes 0 arguments, not 1"},
        {"Counter with(2) add(1, 2)", "method 'add(Number)' takes 1 argument, not 2"},
        {"Counter with(2) setTotal(1.5)", "argument 0 to method 'setTotal': 1.5 is not an integer (int32_t)"},
        {"Counter with(2) total(1)", "method 'total()' takes 0 arguments, not 1"},
        {"Counter with(\"2\")", "argument 0 to method 'with' must be a Number, not a 'Sequence'"},
        {"HostCounter clone add(\"4\") value(99)", "4"},
        {"HostCounter clone add(1, 2)", "Io Assertion 'args error'"},
    });
}

// A user's conversion is asked whether it takes a value wherever it would
// convert one.
TEST_F(Rules, UserConversionsAreAskedFirstEverywhere) {
    // Items are checked in order and counted from 0, so the list with "hot" and an Object clone is
    // reported for item 1, and the later bad item isn't mentioned.
    vm.def("many", [](const std::vector<Celsius> &v) { return static_cast<int>(v.size()); });
    vm.def("maybe", [](std::optional<Celsius> c) { return c ? c->degrees : -1.0; });
    vm.def("one", [](Celsius c) { return c.degrees; });
    // The host rules ask accepts() too but keep their own message, "Unsupported type", with no
    // argument number or kind.
    IoObject_addMethod_(vm.lobby(), IOSYMBOL(vm.state(), "oneW"), IoFunctionWrap<degreesOf>);
    expectResults({
        {"many(list(1, 2))", "2"},
        {"many(list(1, \"hot\", Object clone))", "argument 0 to method 'many', item 1 must be a Celsius, not a 'Sequence'"},
        {"maybe(nil)", "-1"},
        {"maybe(\"hot\")", "argument 0 to method 'maybe' must be a Celsius or nil, not a 'Sequence'"},
        {"one(\"hot\")", "argument 0 to method 'one' must be a Celsius, not a 'Sequence'"},
        {"oneW(\"hot\")", "Unsupported type 'Sequence'"},
        {"oneW(21.5)", "21.5"},
    });
    try {
        // Here the conversion happens in host code, outside a native call, so the message starts
        // at the item and names no argument or method.
        vm.eval<std::vector<Celsius>>("list(1, \"hot\")");
        ADD_FAILURE() << "no ScriptError";
    } catch (const ScriptError &e) {
        EXPECT_STREQ("item 1 must be a Celsius, not a 'Sequence'", e.what());
    }
}

TEST_F(Rules, RecordsByValueTakePartInOverloads) {
    vm.bind<Point>();
    vm.bind<Quad>();
    // The first pair tells a record from a Number, the second one record type from another. setX
    // answers its receiver, which is why its result can be passed straight on as the Point.
    vm.def("f", overload([](Point p) { return "point " + std::to_string(p.x); }, [](int i) { return "int " + std::to_string(i); }));
    vm.def("g", overload([](Point) { return std::string("point"); }, [](Quad q) { return "quad " + std::to_string(q.q); }));
    // With a single signature a wrong record is an ordinary argument error that names both types.
    vm.def("p", [](Point p) { return p.x; });
    expectResults({
        {"f(5)", "int 5"},
        {"f(Point clone setX(3))", "point 3"},
        {"g(Quad clone setQ(4))", "quad 4"},
        {"p(Quad clone)", "argument 0 to method 'p' must be a Point, not a 'Quad'"},
        // Records of a binding without HostRules have strict fields too.
        {"Point clone setX(\"1\")", "argument 0 to method 'setX' must be a Number, not a 'Sequence'"},
    });
}

// Text read by the strict rules keeps every byte; the host rules keep theirs.
TEST_F(Rules, TextAndBytesAreBinarySafe) {
    // The explicit length matters: built from the literal alone, the string would end at the NUL
    // and hold just "p".
    const std::string nul("p\0q", 3);
    vm.set("nul", nul);
    EXPECT_EQ(nul, vm.get<std::string>("nul"));
    EXPECT_EQ(3, vm.eval<int>("nul size"));
    // Filled by the native function during the call, since `take` returns nothing. It is captured
    // by reference and so must outlive the script run below.
    std::string seen;
    vm.def("take", [&](const std::string &s) { seen = s; });
    // Gives each byte three decimal digits, so order and zero bytes stay visible: 112, 0, 113
    // becomes 112, then 112000, then 112000113.
    vm.def("bytes", [](const std::vector<std::uint8_t> &b) {
        int sum = 0;
        for (std::uint8_t x : b)
            sum = sum * 1000 + x;
        return sum;
    });
    out("take(nul)");
    EXPECT_EQ(nul, seen);
    EXPECT_EQ("112000113", result("bytes(nul)"));
    EXPECT_EQ("argument 0 to method 'bytes' must be a Sequence, not a 'Number'", result("bytes(3)"));
    // By the host rules the text ends at the first NUL.
    EXPECT_EQ("p", IoObjectTo<std::string>(IoObject_rawGetSlot_(vm.lobby(), IOSYMBOL(vm.state(), "nul"))));
}

TEST_F(Rules, IntegersANumberCannotHoldExactlyAreRefused) {
    // 9007199254740992 is 2^53. One more has no exact double and would round back to 2^53, so
    // big(1) must be an error and not a slightly wrong Number.
    vm.def("big", [](int k) { return static_cast<std::int64_t>(9007199254740992) + k; });
    vm.def("ubig", [](int k) { return static_cast<std::uint64_t>(18446744073709551615u) - static_cast<unsigned>(k); });
    // Compared inside the script, so the check doesn't depend on how the VM prints a large Number.
    EXPECT_EQ("true", result("big(0) == 9007199254740992"));
    EXPECT_EQ("9007199254740993 (int64_t) is not a Number: a Number holds integers exactly up to 2^53", result("big(1)"));
    EXPECT_EQ("18446744073709551615 (uint64_t) is not a Number: a Number holds integers exactly up to 2^53",
              result("ubig(0)"));
    try {
        // The same limit holds when host code stores a value, where it arrives as a ScriptError
        // with the same text.
        vm.set("x", static_cast<std::int64_t>(9007199254740993));
        ADD_FAILURE() << "no ScriptError";
    } catch (const ScriptError &e) {
        EXPECT_STREQ("9007199254740993 (int64_t) is not a Number: a Number holds integers exactly up to 2^53", e.what());
    }
}

TEST_F(Rules, EnumsTakeOnlyTheirValues) {
    // Plain has no EnumRange, so only its named values pass: 5 does, 3 and 99 don't.
    vm.def("plain", [](Plain p) { return static_cast<int>(p); });
    vm.def("wide", [](Wide w) { return static_cast<int>(w); });
    expectResults({
        {"plain(5)", "5"},
        {"plain(99)", "argument 0 to method 'plain': 99 is not a value of the enum"},
        {"plain(3)", "argument 0 to method 'plain': 3 is not a value of the enum"},
        {"wide(500)", "500"},
        {"wide(1001)", "argument 0 to method 'wide': 1001 is not a value of the enum"},
    });
}

// Host code converting outside any script gets a std::exception with the
// VM's text.
TEST_F(Rules, HostSideConversionsThrowScriptError) {
    IoObject *text = vm.evalRaw("\"x\"");
    try {
        IoObjectTo<double>(vm.evalRaw("list"));
        ADD_FAILURE() << "no ScriptError";
    } catch (const ScriptError &e) {
        EXPECT_STREQ("Unsupported type 'List'", e.what());
    }
    // Text is no Point, so a record conversion from host code must throw the same exception type
    // as the Number conversion above.
    EXPECT_THROW(IoObjectTo<Point>(text), ScriptError);
}

// ---------------------------------------------------------------------------
// Identity

// Objects of a tag that only carries a core kind's name are not of that kind.
TEST_F(Rules, CoreKindsAreKnownByTheirStatesTagsNotByName) {
    // One native function per core kind, each taking the C++ type that kind converts to.
    vm.def("sum", [](const std::vector<int> &v) { return static_cast<int>(v.size()); });
    vm.def("keys", [](const std::map<std::string, int> &m) { return static_cast<int>(m.size()); });
    vm.def("text", [](const std::string &s) { return s; });
    vm.def("number", [](double d) { return d; });
    for (const char *name : {"List", "Map", "Sequence", "Number"}) {
        IoObject *o = IoObject_new(vm.state());
        // A new tag that shares the core kind's name and belongs to the same state, so neither the
        // name nor the state can give the object away. Only the identity of the tag can.
        IoTag *t = IoTag_newWithName_(name);
        t->state = vm.state();
        IoObject_tag_(o, t);
        // Static, because the objects in the lobby keep pointing at it after the loop has ended.
        static std::int32_t payload = 7;
        IoObject_setDataPointer_(o, &payload);
        IoObject_setSlot_to_(vm.lobby(), IOSYMBOL(vm.state(), std::string("fake") + name), o);
    }
    // In "must be a List, not a 'List'" the first name is the kind wanted and the quoted one is
    // the name on the object's tag. The last row checks that real objects of all four kinds still
    // pass.
    expectResults({
        {"sum(fakeList)", "argument 0 to method 'sum' must be a List, not a 'List'"},
        {"keys(fakeMap)", "argument 0 to method 'keys' must be a Map, not a 'Map'"},
        {"text(fakeSequence)", "argument 0 to method 'text' must be a Sequence, not a 'Sequence'"},
        {"number(fakeNumber)", "argument 0 to method 'number' must be a Number, not a 'Number'"},
        {"list(sum(list(1, 2, 3)), keys(Map clone atPut(\"a\", 1) atPut(\"b\", 2)), text(\"ab\"), number(1.5)) join(\" \")",
         "3 2 ab 1.5"},
    });
}

TEST_F(Rules, ABoundTypeMayNotTakeACorePrototypesName) {
    try {
        vm.bind<NotAMap>();
        ADD_FAILURE() << "registered";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ("cannot bind a type named 'Map': Map is a core prototype of the VM", e.what());
    }
    // The refused binding must leave the core Map in place: it keeps its type name, and a clone
    // still stores one entry.
    EXPECT_EQ("Map 1", result("list(Map type, Map clone atPut(\"k\", 1) size) join(\" \")"));
}

// Each state knows its own tags, whichever state a thread saw last.
TEST(RulesStates, TwoStatesInTurnKeepTheirKinds) {
    Vm a, b;
    // Visiting a, b, a in three rounds covers both a change of state and, from one round to the
    // next, a second visit to the same one. A tag remembered from the previous state would fail
    // the kind checks.
    for (int round = 0; round < 3; ++round)
        for (Vm *vm : {&a, &b, &a}) {
            IoObject *n = vm->evalRaw("41");
            IoObject *l = vm->evalRaw("list(1)");
            EXPECT_TRUE(ISNUMBER(n));
            EXPECT_FALSE(ISLIST(n));
            EXPECT_TRUE(ISLIST(l));
            EXPECT_FALSE(ISSEQ(l));
            EXPECT_EQ((std::vector<int>{1}), vm->eval<std::vector<int>>("list(1)"));
        }
}

// ---------------------------------------------------------------------------
// Trace

TEST(Trace, BoundTypesTraceUntilTurnedOffPerState) {
    // Plain states are used here because a Vm starts with the trace off. These must be freed by
    // hand at the end.
    IoState *traced = IoState_new(), *quiet = IoState_new();
    IoState_init(traced);
    IoState_init(quiet);
    traceBoundTypes(quiet, false);
    EXPECT_TRUE(tracesBoundTypes(traced));
    EXPECT_FALSE(tracesBoundTypes(quiet));
    for (IoState *s : {traced, quiet}) {
        // Sends the script's printing to `printed`, while the trace goes to standard output, so
        // the two can be checked separately.
        IoState_printCallback_(s, capturedvm::capture);
        IoDStruct<Point>::registerProto(s);
        def(IoState_lobby(s), "px", [](Point p) { return p.x; });
        testing::internal::CaptureStdout();
        // Both states share this buffer, so the text from the previous round has to go first.
        printed.clear();
        IoState_doCString_(s, "p := Point clone setX(4); px(p) print");
        const std::string stdoutText = testing::internal::GetCapturedStdout();
        // The clone accounts for rawClone, and passing p to px by value for the name and pass
        // lines. The result is 4 in both states, so the switch affects only the trace.
        if (s == traced)
            EXPECT_EQ("rawClone\nname: Point\npass\n", stdoutText);
        else
            EXPECT_EQ("", stdoutText);
        EXPECT_EQ("4", printed);
    }
    IoState_free(traced);
    IoState_free(quiet);
}

// A Vm's bound types trace only once it turns the trace on.
TEST_F(Rules, AVmTracesOnlyWhenTurnedOn) {
    vm.bind<Point>();
    def(vm.lobby(), "px", [](Point p) { return p.x; });
    // Runs the same script under a fresh capture and returns just the trace. Fetching the captured
    // text also ends the capture, so the next call can start a new one.
    auto traced = [&] {
        testing::internal::CaptureStdout();
        EXPECT_EQ("4", out("px(Point clone setX(4)) print"));
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ("", traced());
    // Point is already bound at this time, so the switch has to work on existing types and not
    // just on later ones.
    vm.traceBoundTypes(true);
    EXPECT_EQ("rawClone\nname: Point\npass\n", traced());
    vm.traceBoundTypes(false);
    EXPECT_EQ("", traced());
}

// A record's dump goes through the print callback, in order with the
// script's own printing.
TEST_F(Rules, ShowPrintsThroughThePrintCallback) {
    vm.bind<Point>();
    // Captured to show that nothing from the dump goes to standard output past the callback.
    testing::internal::CaptureStdout();
    const std::string dump = out("\"a\" print; Point clone setX(9) show; \"b\" print");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    // The dump must follow the "a" directly. The address differs between runs, so the match stops
    // at 0x and the next check picks up at the closing bracket, through to the "b" printed last.
    ASSERT_EQ(0u, dump.find("a Point[ptr:0x")) << dump;
    EXPECT_NE(std::string::npos, dump.find("]\n  int x \t= 9\nb")) << dump;
}
