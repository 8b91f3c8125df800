// Values and calls across the binding: methods called from C++ on their
// receiver, default arguments, signatures and docs, the standard containers,
// enums by name and exceptions that keep their kind.
#include "captured_vm.hpp"
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace iowrap;

namespace {

class Values : public capturedvm::CapturedVm {
protected:
    // The value `code` prints, or the error it raised.
    std::string result(const std::string &code) { return out("e := try(r := " + code + "); if(e, e error, r) print"); }
    struct Case {
        const char *code;
        const char *result;
    };
    void expectResults(std::initializer_list<Case> cases) {
        for (const Case &c : cases)
            EXPECT_EQ(c.result, result(c.code)) << c.code;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Calls from C++ with a receiver

TEST_F(Values, MethodsTakenAsFunctionsRunOnTheObjectTheyCameFrom) {
    vm.eval("o := Object clone do(k := 5; m := method(x, k + x); bump := method(x, k = k + x))");
    vm.eval("k := 10; lm := method(x, k * x)");
    Object o = vm.get("o");
    EXPECT_EQ(8, o.get<std::function<int(int)>>("m")(3));
    o.get<std::function<void(int)>>("bump")(2);
    EXPECT_EQ(7, o.get<int>("k"));
    // found through a proto, it still runs on the object asked
    vm.eval("child := o clone do(k := 100)");
    EXPECT_EQ(101, vm.get("child").get<std::function<int(int)>>("m")(1));
    EXPECT_EQ(20, vm.get<std::function<int(int)>>("lm")(2));
    // a block keeps its own scope
    vm.eval("p := Object clone do(k := 1; blk := block(x, k + x)); o blk := p blk");
    EXPECT_EQ(2, o.get<std::function<int(int)>>("blk")(1));
}

TEST_F(Values, AMethodGivenAsAnArgumentRunsInTheSendersContext) {
    vm.def("applyOne", [](const std::function<int(int)> &f) { return f(1); });
    EXPECT_EQ("8\n", out("q := Object clone do(k := 7; m := method(x, k + x); run := method(applyOne(getSlot(\"m\")))); "
                         "q run println"));
    EXPECT_EQ("6\n", out("k := 5; applyOne(method(x, k + x)) println"));
}

TEST_F(Values, CallTargetsAnyObject) {
    vm.eval("o := Object clone do(k := 5; m := method(x, k + x))");
    Object o = vm.get("o");
    EXPECT_EQ(8, vm.call<int>(o, "m", 3));
    EXPECT_EQ(9, vm.call<int>(o.raw(), "m", 4));
    EXPECT_EQ("Object does not respond to 'nosuch'", [&] {
        try {
            vm.call(o, "nosuch");
        } catch (const ScriptError &e) {
            return std::string(e.what());
        }
        return std::string("no error");
    }());
}

// ---------------------------------------------------------------------------
// Default arguments

TEST_F(Values, TrailingParametersTakeTheirDefaults) {
    auto show = [](int a, int b, const std::string &c) { return std::to_string(a) + " " + std::to_string(b) + " " + c; };
    vm.def("f", show, defaults(2, "x"));
    vm.def("g", [](int a, int b) { return a * b; }, defaults(3));
    def<HostRules>(vm.lobby(), "h", [](std::int32_t a, std::int32_t b) { return a - b; }, defaults(1));
    expectResults({
        {"f(1)", "1 2 x"},
        {"f(1, 5)", "1 5 x"},
        {"f(1, 5, \"y\")", "1 5 y"},
        {"f", "method 'f' takes 1 to 3 arguments, not 0"},
        {"f(1, 2, \"y\", 4)", "method 'f' takes 1 to 3 arguments, not 4"},
        {"f(1, \"y\")", "argument 1 to method 'f' must be a Number, not a 'Sequence'"},
        {"g(4)", "12"},
        {"g(4, 5)", "20"},
        {"g(1, 2, 3)", "method 'g' takes 1 or 2 arguments, not 3"},
        {"h(5)", "4"},
        {"h(5, 2)", "3"},
        {"h", "Io Assertion 'args error'"},
    });
}

// ---------------------------------------------------------------------------
// Signatures and docs

TEST_F(Values, MethodObjectsCarryTheirSignatureAndDoc) {
    vm.def("f", [](int, int, const std::string &) { return std::string(); }, defaults(2, "x"),
           doc("Joins its arguments."));
    vm.def("g", [](const std::string &) {});
    vm.def("h", overload([](int a) { return a; }, [](const std::string &s) { return s; }));
    vm.def("v", [](const std::vector<double> &, std::optional<bool>) { return 1.5; }, defaults(std::nullopt));
    expectResults({
        {"getSlot(\"f\") signature", "f(Number, Number = 2, Sequence = \"x\") -> Sequence"},
        {"getSlot(\"f\") doc", "Joins its arguments."},
        {"getSlot(\"g\") signature", "g(Sequence)"},
        {"getSlot(\"g\") doc", "nil"},
        {"getSlot(\"h\") signature", "h(Number) -> Number\nh(Sequence) -> Sequence"},
        {"getSlot(\"v\") signature", "v(List, Boolean or nil = nil) -> Number"},
    });
}
