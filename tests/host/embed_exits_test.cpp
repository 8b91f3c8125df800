// A script's ways of ending its VM reach the C++ caller as exceptions, and
// the portable call path of the binding.
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace iowrap;

namespace {

struct Destroyed {
    bool *flag;
    ~Destroyed() { *flag = true; }
};

struct ExitCase {
    const char *name;
    const char *code;
    int status;
};

// exit, a pause with nothing to resume, and an exception in a coroutine
// started with run each end the VM with a ScriptExit, after C++ frames
// between unwound; the Vm then refuses further work.
TEST(Exits, AScriptEndingItsVmThrowsScriptExit) {
    const ExitCase cases[] = {
        {"exit", "exit(3)", 3},
        {"System exit", "System exit(4)", 4},
        {"pause", "Coroutine currentCoroutine pause", 1},
        {"run", "Coroutine clone setRunMessage(message(Exception raise(\"inside\"))) run", 1},
    };
    for (const ExitCase &c : cases) {
        Vm vm;
        bool destroyed = false;
        testing::internal::CaptureStdout();
        try {
            Destroyed guard{&destroyed};
            vm.eval(c.code);
            ADD_FAILURE() << c.name << ": no ScriptExit";
        } catch (const ScriptExit &e) {
            EXPECT_EQ(c.status, e.code()) << c.name;
        }
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(destroyed) << c.name;
        try {
            vm.eval("1");
            ADD_FAILURE() << c.name << ": usable after exit";
        } catch (const ScriptError &e) {
            EXPECT_EQ("the VM's script has exited (code " + std::to_string(c.status) + ")", std::string(e.what()))
                << c.name;
        }
    }
}

// An exit inside a block called from C++, and inside a native called by the
// script, goes out through the native untouched.
TEST(Exits, AnExitPassesThroughNativesAndBlocks) {
    Vm vm;
    auto quit = vm.eval<std::function<void(int)>>("block(n, exit(n))");
    try {
        quit(7);
        ADD_FAILURE() << "no ScriptExit";
    } catch (const ScriptExit &e) {
        EXPECT_EQ(7, e.code());
    }

    Vm other;
    bool caught = false;
    other.def("guarded", [&](std::function<void()> f) {
        try {
            f();
        } catch (const std::exception &) {
            caught = true;
        }
    });
    EXPECT_THROW(other.eval("guarded(block(exit(2)))"), ScriptExit);
    EXPECT_FALSE(caught);
    EXPECT_THROW(other.get("guarded"), ScriptError);
}

// An Io exception comes back the same on both paths, and the VM goes on.
TEST(Paths, IoExceptionsComeBackAsScriptErrors) {
    Vm vm;
    auto f = vm.eval<std::function<int(int)>>("block(x, if(x > 5, Exception raise(\"big\")); x * 2)");
    vm.eval("thrower := method(Exception raise(\"from method\"))");
    const std::pair<const char *, std::function<void()>> raises[] = {
        {"eval", [&] { vm.eval("Exception raise(\"boom\")"); }},
        {"call", [&] { vm.call("thrower"); }},
        {"block", [&] { f(7); }},
        {"object", [&] { vm.eval("Object clone").call("noSuchSlot"); }},
    };
    for (const auto &[name, raise] : raises) {
        EXPECT_THROW(raise(), ScriptError) << name;
        EXPECT_EQ(6, f(3)) << name;
    }
    try {
        f(9);
    } catch (const ScriptError &e) {
        EXPECT_STREQ("big", e.what());
    }
}

// Under IO_ORIGINAL_RAISE=1 the VM says it raises no C++ exceptions, and a
// raise with no Io try around it ends the process as the original VM does.
TEST(Paths, OriginalRaiseSwitch) {
    Vm vm;
    const bool original = std::getenv("IO_ORIGINAL_RAISE") != nullptr;
    EXPECT_EQ(original ? 0 : 1, IoState_raisesWithCppExceptions(vm.state()));
    IoObject *m = IoState_on_doCString_withLabel_(vm.state(), vm.lobby(), "message(Exception raise(\"raw\"))", "t");
    if (!original)
        GTEST_SKIP() << "set IO_ORIGINAL_RAISE=1";
    EXPECT_DEATH(IoMessage_locals_performOn_(m, vm.lobby(), vm.lobby()),
                 "IoCoroutine error: attempt to return from main coro");
    EXPECT_DEATH(IoState_error_(vm.state(), nullptr, "outside"), "attempt to return from main coro");
}

} // namespace
