// The binding's features on the real VM, through iowrap::Vm: callables,
// conversions, calls back into Io, bound classes and embedding. Lifetimes are
// checked by counting native objects; LeakSanitizer checks the rest.
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

using namespace iowrap;

namespace {

std::string printed;
extern "C" void capture(void *, const UArray *s) { printed += UArray_asCString(s); }

// A Vm whose printing is captured.
class Embedded : public ::testing::Test {
protected:
    Embedded() { IoState_printCallback_(vm.state(), capture); }
    // The text `code` prints, errors included as Io reports them.
    std::string out(const std::string &code) {
        printed.clear();
        IoState_doCString_(vm.state(), code.c_str());
        return printed;
    }
    // The error text of `code` run inside try.
    std::string error(const std::string &code) { return out("e := try(" + code + "); e error print"); }
    Vm vm;
};

int add(int a, int b) { return a + b; }

} // namespace

// ---------------------------------------------------------------------------
// Callables

TEST_F(Embedded, DefInstallsEveryKindOfCallable) {
    int calls = 0;
    struct Counter {
        int n = 0;
        int bump(int by) { return n += by; }
    } counter;
    vm.def("add", &add);
    vm.def("twice", [](double x) { return 2 * x; });
    vm.def("count", [&calls] { ++calls; });
    vm.def("fn", std::function<std::string(std::string)>([](std::string s) { return s + "!"; }));
    vm.def("bump", bindMember(&counter, &Counter::bump));
    EXPECT_EQ("5 3 hi! 10 12\n", out(R"((list(add(2, 3), twice(1.5), fn("hi"), bump(10), bump(2)) join(" ")) println)"));
    EXPECT_EQ("true\n", out("(count == Lobby) println"));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(12, counter.n);
}

TEST_F(Embedded, DefArgumentErrorsNameThePlace) {
    vm.def("add", &add);
    struct Case {
        const char *code;
        const char *error;
    };
    const Case cases[] = {
        {"add(1)", "method 'add' takes 2 arguments, not 1"},
        {"add(1, 2, 3)", "method 'add' takes 2 arguments, not 3"},
        {"add(1, \"x\")", "argument 1 to method 'add' must be a Number, not a 'Sequence'"},
        {"add(nil, 2)", "argument 0 to method 'add' must be a Number, not a 'nil'"},
        {"add(1.5, 2)", "argument 0 to method 'add': 1.5 is not an integer (int32_t)"},
        {"add(1, 3000000000)", "argument 1 to method 'add': 3000000000 is out of range for int32_t"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.error, error(c.code)) << c.code;
}
