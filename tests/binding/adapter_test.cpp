// ParseArguments, Tupleconv and IoFunctionWrap against the fake VM.
#include "fake_vm.hpp"
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace iowrap;
using FakeVm = fakevm::Vm;

namespace {

// Drives argument parsing and the function adapter with real C++ functions as template arguments,
// then reads three traces: the argument indexes a message was asked for, the errors the fake VM
// recorded and the calls the functions logged. A wrapped call checks the count, converts the
// arguments in order, runs the function and answers its converted result, or the receiver for
// void; a failed conversion ends it before the function runs. The fixture's VmScope makes failures
// raise into the VM, and the last test opens a HostScope to see them thrown to the host.
struct NotAStdException {
    int code;
};

// A global because the logging functions are template arguments and cannot capture a test's
// locals; SetUp empties it so that no test sees another's calls.
std::vector<std::string> calls;

void recordText(const std::string &s) { calls.push_back("text:" + s); }
std::int32_t addInts(std::int32_t a, std::int32_t b) { return a + b; }
std::string joinText(std::string a, const std::string &b, std::uint32_t n) { return a + b + std::to_string(n); }
RawBytes bytesOf(std::uint32_t n) { return RawBytes(n, 7); }
void throwsStd(std::int32_t) { throw std::runtime_error("boom"); }
void throwsOther() { throw NotAStdException{3}; }
void throwsFatal() { throw AssertionFailure("inner"); }
// noexcept is part of a function's type since C++17, so this checks that the adapter's template
// accepts such a function as well.
void noArgs() noexcept { calls.push_back("noArgs"); }

class Adapter : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    FakeVm vm;
    VmScope inVm; // ParseArguments called here runs as from a native of the VM
};

} // namespace

TEST_F(Adapter, ParsesEachArgumentInOrderAndAsksNoMore) {
    IoObject *m = vm.message({vm.sequence("f"), vm.number(-1)});
    auto args = ParseArguments<std::string, std::uint32_t>(vm.lobby(), vm.lobby(), m);
    EXPECT_EQ(std::make_tuple(std::string("f"), 4294967295u), args);
    // Indexes 0 and 1, once each: evaluating an argument can have side effects in a script, so a
    // repeat or a change of order would matter.
    EXPECT_EQ((std::vector<int>{0, 1}), FakeVm::messageOf(m).asked);
    EXPECT_TRUE(vm.errors().empty());

    std::string name;
    std::uint32_t limit = 0;
    Tupleconv(args, name, limit);
    EXPECT_EQ("f", name);
    EXPECT_EQ(4294967295u, limit);
}

// The count check's raise returns on the fake: parsing goes on and asks
// exactly as many arguments as there are parameters.
TEST_F(Adapter, WrongCountRaisesThenAsksExactlyKArguments) {
    struct Case {
        const char *label;
        std::vector<IoObject *> args;
        std::vector<int> asked;
        bool converts;
    };
    const Case cases[] = {
        {"none written", {}, {0}, false},         // index 0 asked anyway, nil fails to convert
        {"two written", {vm.sequence("a"), vm.sequence("b")}, {0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        IoObject *m = vm.message(c.args);
        // Errors pile up in the one VM across the cases, so each case is judged from the count
        // before it. In the failing case the count check raises and returns, then nil fails to
        // convert: two errors, with the count error at index before.
        const std::size_t before = vm.errors().size();
        if (c.converts) {
            auto args = ParseArguments<std::string>(vm.lobby(), vm.lobby(), m);
            EXPECT_EQ("a", std::get<0>(args));
            ASSERT_EQ(before + 1, vm.errors().size());
        } else {
            EXPECT_THROW((ParseArguments<std::string>(vm.lobby(), vm.lobby(), m)), AssertionFailure);
            ASSERT_EQ(before + 2, vm.errors().size());
            EXPECT_EQ("Unsupported type 'nil'", vm.errors().back());
        }
        EXPECT_EQ("Io Assertion 'args error'", vm.errors()[before]);
        EXPECT_EQ(c.asked, FakeVm::messageOf(m).asked);
    }
}

TEST_F(Adapter, AFailedConversionStopsBeforeTheNextArgument) {
    // The second argument would convert, so an index 1 in asked could only mean that parsing went
    // on after the failure.
    IoObject *m = vm.message({vm.number(1), vm.sequence("10")});
    EXPECT_THROW((ParseArguments<std::string, std::uint32_t>(vm.lobby(), vm.lobby(), m)), AssertionFailure);
    EXPECT_EQ(std::vector<int>{0}, FakeVm::messageOf(m).asked);
    EXPECT_EQ("Unsupported type 'Number'", vm.errors().back());
}

TEST_F(Adapter, AnswersTheReceiverOrTheConvertedResult) {
    IoObject *self = vm.object("Object");
    EXPECT_EQ(self, IoFunctionWrap<recordText>(self, vm.lobby(), vm.message({vm.sequence("hi")})));
    EXPECT_EQ(std::vector<std::string>{"text:hi"}, calls);
    EXPECT_EQ(self, IoFunctionWrap<noArgs>(self, vm.lobby(), vm.message({})));

    // The Sequence 40 is converted for its int parameter, so 2 + 40 comes back as the Number 42.
    IoObject *sum = IoFunctionWrap<addInts>(self, vm.lobby(), vm.message({vm.number(2), vm.sequence("40")}));
    ASSERT_TRUE(ISNUMBER(sum));
    EXPECT_EQ(42.0, IoNumber_asDouble(sum));

    IoObject *joined =
        IoFunctionWrap<joinText>(self, vm.lobby(), vm.message({vm.sequence("a"), vm.sequence("b"), vm.number(3)}));
    EXPECT_EQ("ab3", FakeVm::bytesOf(joined));
    EXPECT_EQ(iotype::CENCODING_UTF8, FakeVm::encodingOf(joined));

    IoObject *bytes = IoFunctionWrap<bytesOf>(self, vm.lobby(), vm.message({vm.number(2)}));
    EXPECT_EQ(std::string("\7\7"), FakeVm::bytesOf(bytes));
    EXPECT_EQ(iotype::CENCODING_NUMBER, FakeVm::encodingOf(bytes));
    EXPECT_TRUE(vm.errors().empty());
}

TEST_F(Adapter, FunctionIsNotCalledWhenArgumentsFail) {
    EXPECT_THROW(IoFunctionWrap<recordText>(vm.lobby(), vm.lobby(), vm.message({vm.number(1)})), AssertionFailure);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ("Unsupported type 'Number'", vm.errors().back());
}

TEST_F(Adapter, StdExceptionsBecomeVmErrorsAndNothingElseDoes) {
    IoObject *m = vm.message({vm.number(1)});
    EXPECT_THROW(IoFunctionWrap<throwsStd>(vm.lobby(), vm.lobby(), m), AssertionFailure);
    ASSERT_EQ(1u, vm.errors().size());
    EXPECT_EQ("Caught C++-Exception 'boom'", vm.errors()[0]);

    // The raise now throws, and its exception must come out of the adapter with the text
    // unchanged. The setting stays on for the checks below.
    vm.raiseThrows(true);
    try {
        IoFunctionWrap<throwsStd>(vm.lobby(), vm.lobby(), m);
        FAIL() << "adapter returned";
    } catch (const fakevm::Raise &r) {
        EXPECT_EQ("Caught C++-Exception 'boom'", r.text);
    }

    // Two errors are already recorded here, one for each throwsStd call; the exceptions below must
    // arrive unchanged and add none.
    const std::size_t before = vm.errors().size();
    try {
        IoFunctionWrap<throwsOther>(vm.lobby(), vm.lobby(), vm.message({}));
        FAIL() << "adapter returned";
    } catch (const NotAStdException &e) {
        EXPECT_EQ(3, e.code);
    }
    try {
        IoFunctionWrap<throwsFatal>(vm.lobby(), vm.lobby(), vm.message({}));
        FAIL() << "adapter returned";
    } catch (const AssertionFailure &e) {
        EXPECT_EQ("inner", e.message());
    }
    EXPECT_EQ(before, vm.errors().size());
}

// Host code converting outside any script has nothing to raise into: the
// failure comes back as ScriptError. The VM calling in raises again.
TEST_F(Adapter, OnTheHostSideFailuresThrowScriptError) {
    // Opened inside the fixture's VmScope, so the innermost scope decides. IoFunctionWrap below
    // enters the VM side again by itself, which is why its failure is recorded in the VM.
    HostScope host;
    try {
        IoObjectTo<double>(vm.object("Object"));
        FAIL() << "conversion returned";
    } catch (const ScriptError &e) {
        EXPECT_STREQ("Unsupported type 'Object'", e.what());
    }
    EXPECT_TRUE(vm.errors().empty());
    EXPECT_THROW(IoFunctionWrap<recordText>(vm.lobby(), vm.lobby(), vm.message({vm.number(1)})), AssertionFailure);
    EXPECT_EQ(std::vector<std::string>{"Unsupported type 'Number'"}, vm.errors());
}
