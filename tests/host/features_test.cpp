// The binding's features on the real VM, through iowrap::Vm: callables,
// conversions, calls back into Io, bound classes and embedding. Lifetimes are
// checked by counting native objects; LeakSanitizer checks the rest.
#include "captured_vm.hpp"
#include "iowrap.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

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

using Embedded = capturedvm::CapturedVm;
using capturedvm::capture;
using capturedvm::printed;

// Runs Io source through the binding and compares what comes back with exact text or values. Tests
// on the Embedded fixture install natives with def, then use out for printed text or error for the
// message of a raised error, so one expectation usually covers argument conversion, the C++ call
// and the result's way back. The plain TEST cases build their own Vm, often in an inner scope, so
// that they can check what C++ still holds after the state is gone. The add function here is the
// plain function pointer among the callables.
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
    // Captures by reference and returns nothing, so the later check can see both how often it ran
    // and what a void native evaluates to.
    vm.def("count", [&calls] { ++calls; });
    vm.def("fn", std::function<std::string(std::string)>([](std::string s) { return s + "!"; }));
    // Binds one existing object: calls from Io change this counter itself, not a copy, as the
    // final check of counter.n shows.
    vm.def("bump", bindMember(&counter, &Counter::bump));
    // The list items are evaluated left to right on the same counter, so bump(10) gives 10 and
    // bump(2) then gives 10 + 2 = 12.
    EXPECT_EQ("5 3 hi! 10 12\n", out(R"((list(add(2, 3), twice(1.5), fn("hi"), bump(10), bump(2)) join(" ")) println)"));
    // A void native evaluates to the object it was called on, here the Lobby. Naming count without
    // parentheses already calls it, which is why calls is 1 afterwards.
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
    // Argument positions count from 0. The number of arguments, the kind of each and the value of
    // each have separate wordings: nil is the wrong kind, while 1.5 is a Number whose value does
    // not fit an int.
    const Case cases[] = {
        {"add(1)", "method 'add(Number, Number)' takes 2 arguments, not 1"},
        {"add(1, 2, 3)", "method 'add(Number, Number)' takes 2 arguments, not 3"},
        {"add(1, \"x\")", "argument 1 to method 'add' must be a Number, not a 'Sequence'"},
        {"add(nil, 2)", "argument 0 to method 'add' must be a Number, not a 'nil'"},
        {"add(1.5, 2)", "argument 0 to method 'add': 1.5 is not an integer (int32_t)"},
        {"add(1, 3000000000)", "argument 1 to method 'add': 3000000000 is out of range for int32_t"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.error, error(c.code)) << c.code;
}

TEST_F(Embedded, OverloadRunsTheFirstMatchAndListsTheSignaturesTried) {
    // Candidates are tried in the order given here. f(2.5) fails the first on its argument count
    // and the second on its kind, then reaches the double one, which prints 2.5 * 10 = 25.
    vm.def("f", overload([](int a, int b) { return "ints " + std::to_string(a + b); },
                         [](const std::string &s) { return "text " + s; },
                         [](double d) { return "number " + std::to_string(static_cast<int>(d * 10)); }));
    EXPECT_EQ("ints 3|text x|number 25\n", out(R"(list(f(1, 2), f("x"), f(2.5)) join("|") println)"));
    // The message names the kinds actually passed, then the signatures in declaration order. int
    // and double parameters both read as Number, because that is the Io kind they accept.
    EXPECT_EQ("no overload of 'f' takes f(Sequence, Number); tried:\n  f(Number, Number)\n  f(Sequence)\n  f(Number)",
              error(R"(f("a", 1))"));
}

TEST_F(Embedded, OverloadKindsAreStrict) {
    // The bool candidate comes first on purpose: if it accepted any truthy value, g(1) and g("1")
    // would stop there. It takes only booleans and nil, with nil arriving as false.
    vm.def("g", overload([](bool b) { return std::string(b ? "bool true" : "bool false"); },
                         [](double d) { return "number " + std::to_string(static_cast<int>(d)); },
                         [](const std::string &s) { return "text " + s; }));
    struct Case {
        const char *code;
        const char *result; // printed value, or the error text
    };
    const Case cases[] = {
        {"g(true)", "bool true"},
        {"g(nil)", "bool false"},
        {"g(1)", "number 1"},
        {"g(\"1\")", "text 1"},
        {"g(list())", "no overload of 'g' takes g(List); tried:\n  g(Boolean)\n  g(Number)\n  g(Sequence)"},
    };
    // try gives nil when nothing was raised, so the line prints r on success and the error text
    // otherwise. That lets one table hold both outcomes.
    for (const Case &c : cases)
        EXPECT_EQ(c.result, out(std::string("e := try(r := ") + c.code + "); if(e, e error, r) print")) << c.code;
}

// ---------------------------------------------------------------------------
// Conversions

namespace {
// The one-byte underlying type matters: an enum argument is range checked as that type. 256 is
// refused, where a plain cast would wrap it to 0.
enum class Color : std::uint8_t { red = 1, blue = 7 };
}

TEST_F(Embedded, IntegerWidthsAreRangeChecked) {
    vm.def("i8", [](std::int8_t v) { return v; });
    vm.def("u8", [](std::uint8_t v) { return v; });
    vm.def("i16", [](std::int16_t v) { return v; });
    vm.def("u16", [](std::uint16_t v) { return v; });
    vm.def("u32", [](std::uint32_t v) { return v; });
    vm.def("i64", [](long long v) { return v; });
    vm.def("u64", [](std::uint64_t v) { return v; });
    vm.def("color", [](Color c) { return c == Color::blue ? "blue" : "other"; });
    struct Case {
        const char *code;
        const char *result; // printed value, or the error text
    };
    // The rows sit on both sides of each limit. Io numbers are doubles, so -9007199254740992
    // (minus 2 to the 53rd) is at the edge of the range where every integer is exact.
    // u32(3000000000) / 1000 must print 3000000; a signed 32-bit reading would have turned
    // negative. NaN is reported as not an integer rather than as out of range.
    const Case cases[] = {
        {"i8(-128)", "-128"},
        {"i8(127)", "127"},
        {"i8(128)", "argument 0 to method 'i8': 128 is out of range for int8_t"},
        {"i8(-129)", "argument 0 to method 'i8': -129 is out of range for int8_t"},
        {"u8(255)", "255"},
        {"u8(-1)", "argument 0 to method 'u8': -1 is out of range for uint8_t"},
        {"i16(-32768)", "-32768"},
        {"u16(65536)", "argument 0 to method 'u16': 65536 is out of range for uint16_t"},
        {"u32(3000000000) / 1000", "3000000"},
        {"u32(4294967296)", "argument 0 to method 'u32': 4294967296 is out of range for uint32_t"},
        {"u32(0.5)", "argument 0 to method 'u32': 0.5 is not an integer (uint32_t)"},
        {"i64(-9007199254740992)", "-9007199254740992"},
        {"u64(1e20)", "argument 0 to method 'u64': 1e+20 is out of range for uint64_t"},
        {"u64(0/0)", "argument 0 to method 'u64': nan is not an integer (uint64_t)"},
        {"color(7)", "blue"},
        {"color(256)", "argument 0 to method 'color': 256 is out of range for uint8_t"},
        {"i8(\"1\")", "argument 0 to method 'i8' must be a Number, not a 'Sequence'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, out(std::string("e := try(r := ") + c.code + "); if(e, e error, r) print")) << c.code;
}

TEST_F(Embedded, ContainersOptionalAndTuplesNestBothWays) {
    vm.def("sum", [](const std::vector<int> &v) {
        int n = 0;
        for (int x : v)
            n += x;
        return n;
    });
    vm.def("squares", [](int n) {
        std::vector<double> v;
        for (int i = 1; i <= n; ++i)
            v.push_back(i * i);
        return v;
    });
    vm.def("keys", [](const std::map<std::string, std::vector<int>> &m) {
        std::string out;
        // std::map iterates in key order, so the text starts with a although the script puts b
        // into its Map first.
        for (const auto &[k, v] : m)
            out += k + "=" + std::to_string(v.size()) + ";";
        return out;
    });
    // An empty optional inside a container becomes nil in Io. The map is unordered, so the test
    // looks up each key instead of comparing a printed map.
    vm.def("table", [] { return std::unordered_map<std::string, std::optional<int>>{{"a", 1}, {"b", std::nullopt}}; });
    // Uses optional in both directions: nil comes in as nullopt and nullopt goes out as nil, while
    // "abc" gives its size, 3.
    vm.def("maybe", [](std::optional<std::string> s) { return s ? std::optional<int>(static_cast<int>(s->size())) : std::nullopt; });
    vm.def("pair", [] { return std::pair<std::string, int>("p", 2); });
    vm.def("triple", [](std::tuple<int, std::string, bool> t) { return t; });
    vm.def("view", [] { return std::string_view("seen"); });
    // A raw IoObject pointer crosses without conversion, so the script gets back the identical
    // object and same(o) == o holds.
    vm.def("same", [](IoObject *o) { return o; });
    // 2.5 and 1.25 are exact in binary, so narrowing to float and widening again leaves no
    // rounding digits in the printed result.
    vm.def("half", [](float f) { return f / 2; });
    EXPECT_EQ("6\n", out("sum(list(1, 2, 3)) println"));
    EXPECT_EQ("list(1, 4, 9)\n", out("squares(3) println"));
    EXPECT_EQ("a=2;b=0;\n", out("keys(Map clone atPut(\"b\", list()) atPut(\"a\", list(1, 2))) println"));
    EXPECT_EQ("list(1, true)\n", out("t := table; list(t at(\"a\"), t at(\"b\") == nil) println"));
    EXPECT_EQ("list(3, true)\n", out("list(maybe(\"abc\"), maybe(nil) == nil) println"));
    EXPECT_EQ("list(p, 2) list(1, x, true)\n", out("(pair asString .. \" \" .. triple(list(1, \"x\", true)) asString) println"));
    EXPECT_EQ("list(seen, true, 1.25)\n", out("o := Object clone; list(view, same(o) == o, half(2.5)) println"));
    struct Case {
        const char *code;
        const char *error;
    };
    // Errors inside a container add the item's index after the argument's, both from 0. An
    // optional parameter lists nil among the accepted kinds, and a tuple demands its exact length.
    const Case cases[] = {
        {"sum(3)", "argument 0 to method 'sum' must be a List, not a 'Number'"},
        {"sum(list(1, \"x\"))", "argument 0 to method 'sum', item 1 must be a Number, not a 'Sequence'"},
        {"sum(list(1.5))", "argument 0 to method 'sum', item 0: 1.5 is not an integer (int32_t)"},
        {"keys(list())", "argument 0 to method 'keys' must be a Map, not a 'List'"},
        {"maybe(1)", "argument 0 to method 'maybe' must be a Sequence or nil, not a 'Number'"},
        {"triple(list(1, \"x\"))", "argument 0 to method 'triple': expected a List of 3 items, got 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.error, error(c.code)) << c.code;
}

TEST_F(Embedded, NonAsciiTextCrossesAsUtf8) {
    // Stored by the VM at two and at four bytes per character.
    const std::string two = "h\u00e9llo", four = "\U0001D11E!";
    std::vector<std::string> seen;
    // Copies each text into seen, since the reference is only relied on during the call.
    vm.def("take", [&](const std::string &s) { seen.push_back(s); });
    vm.def("give", [&](int i) { return i ? four : two; });
    // The view points into two, which lives to the end of the test, so the characters are still
    // there when the result is converted.
    vm.def("view", [&] { return std::string_view(two); });
    vm.def("keyed", [&] { return std::map<std::string, std::string>{{two, four}}; });
    out("take(\"" + two + "\"); take(\"" + four + "\"); take(list(\"" + two + "\") first)");
    EXPECT_EQ((std::vector<std::string>{two, four, two}), seen);
    // size counts characters, not UTF-8 bytes: the first text is 5 characters in 6 bytes, the
    // second 2 characters in 5 bytes. Comparing with literals in the script checks that returned
    // text equals text the VM parsed itself.
    EXPECT_EQ("list(true, 5, true, 2, true, true)\n",
              out("list(give(0) == \"" + two + "\", give(0) size, give(1) == \"" + four + "\", give(1) size, view == \"" +
                  two + "\", keyed at(\"" + two + "\") == \"" + four + "\") println"));
    vm.set("word", four);
    EXPECT_EQ(2, vm.eval<int>("word size"));
    EXPECT_EQ(two, vm.eval<std::string>("\"" + two + "\""));
    // Both the key and the value are non-ASCII, so the two conversions of a Map entry are each
    // checked on the way from Io to C++.
    EXPECT_EQ((std::map<std::string, std::string>{{four, two}}),
              (vm.eval<std::map<std::string, std::string>>("Map clone atPut(\"" + four + "\", \"" + two + "\")")));
}

// ---------------------------------------------------------------------------
// Io blocks called from C++

TEST_F(Embedded, BlocksBecomeFunctionsThatCppMayKeep) {
    std::function<int(int, int)> kept;
    // Stores the function beyond the native call that received it, so the block has to stay alive
    // without any slot in Io naming it.
    vm.def("keep", [&](std::function<int(int, int)> f) { kept = std::move(f); });
    vm.def("apply", [](const std::function<std::string(std::string)> &f, const std::string &s) { return f(s); });
    EXPECT_EQ("ab!\n", out(R"(apply(block(s, s .. "!"), "ab") println)"));
    out("offset := 100; keep(block(a, b, a * b + offset))");
    // Collects and then allocates fresh objects, so that a block not held by kept would be freed
    // and its memory likely reused before the next call.
    out("System collectGarbage; 30 repeat(Object clone)");
    // offset is looked up when the block runs, not when it was handed over: 2 * 3 + 100 = 106 now,
    // and 3 * 4 + 0 = 12 after the script changes it.
    EXPECT_EQ(106, kept(2, 3));
    out("offset := 0");
    EXPECT_EQ(12, kept(3, 4));

    out("keep(block(a, b, Exception raise(\"inside \" .. a)))");
    try {
        kept(7, 0);
        FAIL() << "no ScriptError";
    } catch (const ScriptError &e) {
        EXPECT_STREQ("inside 7", e.what());
        // A find result of 0 means the trace begins with this report, not merely that it contains
        // it.
        EXPECT_EQ(0u, e.trace().find("\n  Exception: inside 7\n  ---------\n")) << e.trace();
    }
    out("keep(block(a, b, \"text\"))");
    // The block itself succeeds; it is the conversion of its Sequence result to the promised int
    // that throws.
    EXPECT_THROW(kept(1, 1), ScriptError);
    // A ScriptError passing back through a native reaches the script as an Io error.
    vm.def("callKept", [&] { return kept(1, 2); });
    // kept still holds the block returning "text", so the failed conversion travels from kept
    // through callKept and out to the script.
    EXPECT_EQ("expected a Number, not a 'Sequence'", error("callKept"));
}

TEST_F(Embedded, FunctionsOfEveryArityNestAndPassValuesUntouched) {
    // Takes the block as a std::function and calls it twice, so every use goes from Io to C++ and
    // back into Io again.
    vm.def("twice", [](const std::function<int(int)> &f, int x) { return f(f(x)); });
    vm.def("now", [](const std::function<std::string()> &f) { return f(); });
    vm.def("three", [](const std::function<int(int, int, int)> &f) { return f(1, 2, 3); });
    vm.def("pass", [](const std::function<std::string(IoObject *)> &f, IoObject *o) { return f(o); });
    // A block calling C++ that calls another block, at each level.
    EXPECT_EQ("320\n", out("twice(block(x, twice(block(y, y + 1), x) * 10), 1) println"));
    // Covers zero and three parameters: the method without arguments gives "now", and the block
    // computes 1 * 100 + 2 * 10 + 3 = 123.
    EXPECT_EQ("now 123\n", out("list(now(method(\"now\")), three(block(a, b, c, a * 100 + b * 10 + c))) join(\" \") println"));
    // A method given as an argument reaches the block as the method itself.
    EXPECT_EQ("Block\n", out("pass(block(m, getSlot(\"m\") type), method(1)) println"));
}

// A coroutine waiting inside a block that C++ called, once nothing reaches
// it, is unwound through the C++ frames: their objects are destroyed, the
// code after the wait never runs, and the VM goes on.
TEST_F(Embedded, AnUnreachableCoroutineUnwindsThroughCppWaitingOnABlock) {
    // held counts calls of around whose frame still exists; returned counts those that got past
    // the block. Their difference tells an unwound frame from one that finished normally.
    int held = 0, returned = 0;
    struct Held {
        int &count;
        std::vector<int> data = std::vector<int>(1000);
        // Runs only if the frame is really unwound or left, so held falling to 0 proves that the
        // C++ destructors were executed.
        ~Held() { count--; }
    };
    vm.def("around", [&](const std::function<int()> &f) {
        held++;
        Held h{held};
        // Where a coroutine gets stuck: the block resumes main, so f does not come back and this
        // frame stays suspended with h alive.
        int r = f();
        returned++;
        return r;
    });
    // Each coroutine enters around, and its block switches back to main, which goes on with the
    // next round. The coros list keeps all 20 reachable, so clearing c and collecting must not
    // unwind them yet.
    out("main := Coroutine currentCoroutine; coros := list()\n"
        "20 repeat(c := coroFor(around(block(main resume; 1))); c setParentCoroutine(main); coros append(c); c run)\n"
        "c = nil; Collector collect");
    EXPECT_EQ(20, held);
    // Dropping the list removes the last references, so this collection has to unwind all 20
    // suspended calls. held then falls from 20 to 0 while returned stays 0.
    out("coros = nil; Collector collect");
    EXPECT_EQ(0, held);
    EXPECT_EQ(0, returned);
    EXPECT_EQ("3\n", out("around(block(3)) println"));
    EXPECT_EQ(1, returned);
}

// The function must notice that its state was destroyed and throw, instead of calling into freed
// memory. The call inside the scope first proves that it worked while the state lived.
TEST(VmEmbedding, FunctionsOutlivingTheirStateThrow) {
    std::function<int(int)> kept;
    {
        Vm vm;
        kept = vm.eval<std::function<int(int)>>("block(x, x + 1)");
        EXPECT_EQ(2, kept(1));
    }
    try {
        kept(1);
        FAIL() << "no ScriptError";
    } catch (const ScriptError &e) {
        EXPECT_STREQ("the VM state of this block is gone", e.what());
    }
}

// A return, break or continue inside a call from C++ ends only that call.
TEST(VmEmbedding, StopsInsideACallEndOnlyThatCall) {
    Vm vm;
    // A stop status left behind by one eval would cut the next one short, so each is followed by
    // an expression that needs to run to its end.
    for (const char *code : {"return 5", "break", "continue"}) {
        vm.eval(code);
        EXPECT_EQ(7, vm.eval<int>("3 + 4")) << code;
    }
    // Sets the stop status by hand from within the block, then still yields x as the result of the
    // call.
    auto f = vm.eval<std::function<int(int)>>("block(x, call setStopStatus(Return); x)");
    EXPECT_EQ(2, f(2));
    EXPECT_EQ(7, vm.eval<int>("3 + 4"));
    vm.def("viaCpp", [&](int x) { return f(x); });
    // If the block's Return leaked out through the native, the loop would end in its first round.
    // The sum 1 + 2 + 3 = 6 shows that all three rounds ran.
    EXPECT_EQ(6, vm.eval<int>("s := 0; for(i, 1, 3, s = s + viaCpp(i)); s"));
}

// ---------------------------------------------------------------------------
// Embedding

TEST(VmEmbedding, RunEvalSetGetCall) {
    Vm vm;
    IoState_printCallback_(vm.state(), capture);
    EXPECT_EQ(7, vm.eval<int>("3 + 4"));
    vm.set("names", std::vector<std::string>{"a", "b"});
    EXPECT_EQ(2, vm.eval<int>("names size"));
    vm.eval("double := method(x, x * 2)");
    EXPECT_EQ(42.0, vm.call<double>("double", 21));
    vm.eval("join := method(a, b, a .. b)");
    // Mixes a string literal with a std::string, as both must reach Io as a Sequence.
    EXPECT_EQ("ab", vm.call<std::string>("join", "a", std::string("b")));
    vm.set("word", "text");
    EXPECT_EQ("text", vm.get<std::string>("word"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), vm.get<std::vector<std::string>>("names"));
    vm.def("greet", [](const std::string &who) { return "hi " + who; });
    EXPECT_EQ("hi io", vm.eval<std::string>("greet(\"io\")"));
    EXPECT_NE(nullptr, vm.lobby());

    // The process id keeps test runs going on at the same time from sharing one file.
    const std::string path = testing::TempDir() + "features_run." + std::to_string(getpid()) + ".io";
    {
        std::FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fputs("fromFile := 5\n", f);
        // Closing flushes the text to disk, which has to happen before vm.run reads the file.
        std::fclose(f);
    }
    vm.run(path);
    EXPECT_EQ(5, vm.get<int>("fromFile"));
    std::remove(path.c_str());

    // Moving hands over the whole state: a slot set before the move is still readable through the
    // new owner.
    Vm moved = std::move(vm);
    EXPECT_EQ(5, moved.get<int>("fromFile"));
}

TEST(VmEmbedding, UncaughtIoErrorsThrowScriptError) {
    Vm vm;
    struct Case {
        const char *what;
        std::function<void(Vm &)> run;
        const char *text;
    };
    // All rows share one Vm, so each error must also leave it usable for the next. Some errors are
    // raised by Io code, others by the binding itself, such as a missing slot in get or a result
    // that does not convert; all arrive as ScriptError.
    const Case cases[] = {
        {"eval", [](Vm &v) { v.eval("Exception raise(\"boom\")"); }, "boom"},
        {"eval of a missing slot", [](Vm &v) { v.eval("nosuch"); }, "Object does not respond to 'nosuch'"},
        {"call", [](Vm &v) { v.call("nosuch", 1); }, "Object does not respond to 'nosuch'"},
        {"run", [](Vm &v) { v.run("/nonexistent/x.io"); }, "unable to read file '/nonexistent/x.io'"},
        {"get", [](Vm &v) { v.get<int>("nosuch"); }, "Lobby has no slot 'nosuch'"},
        {"eval converting", [](Vm &v) { v.eval<int>("\"x\""); }, "expected a Number, not a 'Sequence'"},
    };
    for (const Case &c : cases) {
        try {
            c.run(vm);
            ADD_FAILURE() << c.what << ": no ScriptError";
        } catch (const ScriptError &e) {
            EXPECT_STREQ(c.text, e.what()) << c.what;
        }
    }
    // The trace is the report Io prints for the error.
    try {
        vm.eval("f := method(Exception raise(\"deep\")); f");
    } catch (const ScriptError &e) {
        EXPECT_EQ(0u, e.trace().find("\n  Exception: deep\n  ---------\n  Exception raise")) << e.trace();
        EXPECT_NE(std::string::npos, e.trace().find("f ")) << e.trace();
    }
}

// ---------------------------------------------------------------------------
// Bound classes

namespace {

// Number of living Shape objects, Rects included. Tests compare it with its value at their start.
int alive = 0;

class Shape {
public:
    Shape() { ++alive; }
    explicit Shape(std::string name) : name(std::move(name)) { ++alive; }
    // An implicit copy would not raise alive but would still lower it on destruction, so copying
    // is ruled out.
    Shape(const Shape &) = delete;
    virtual ~Shape() { --alive; }
    virtual double area() const { return 0; }
    // Calls area virtually, so the method bound on Shape reports a Rect's own area. The cast drops
    // the fraction.
    std::string describe() const { return name + " of area " + std::to_string(static_cast<int>(area())); }
    static std::string family() { return "shapes"; }
    std::string name = "shape";
};

class Rect : public Shape {
public:
    Rect() = default;
    Rect(double w, double h) : Shape("rect"), w(w), h(h) {}
    explicit Rect(double side) : Rect(side, side) {}
    double area() const override { return w * h; }
    double w = 0, h = 0;
};

// A copyable value type, unlike Shape: plus returns a new V2 by value, which the binding has to
// turn into an Io instance of its own.
struct V2 {
    V2() = default;
    V2(double x, double y) : x(x), y(y) {}
    V2 plus(const V2 &o) const { return {x + o.x, y + o.y}; }
    std::string asString() const { return "V2(" + std::to_string(static_cast<int>(x)) + ", " + std::to_string(static_cast<int>(y)) + ")"; }
    double x = 0, y = 0;
};

// Takes the base class, so passing a Rect from a script checks the conversion of an instance to
// its bound base.
double areaOf(const Shape *s) { return s->area(); }

} // namespace

// A specialization must stand in a namespace that encloses iowrap, so the unnamed namespace is
// closed above. Each Property yields a getter under its name and a setter such as setName.
template <>
struct iowrap::Binding<Shape>
    : Class<"Shape", Ctor<std::string>, Method<"area", &Shape::area>, Method<"describe", &Shape::describe>,
            Property<"name", &Shape::name>, StaticMethod<"family", &Shape::family>> {};
// Base makes Shape's methods reachable from Rect. The order of the constructors is the order in
// which with tries and lists them.
template <>
struct iowrap::Binding<Rect> : Class<"Rect", Base<Shape>, Ctor<double, double>, Ctor<double>, Property<"w", &Rect::w>> {};
template <>
struct iowrap::Binding<V2> : Class<"V2", Ctor<double, double>, Method<"+", &V2::plus>,
                                   Method<"asString", &V2::asString>, Property<"x", &V2::x>> {};

TEST_F(Embedded, ClassesWithConstructorsPropertiesStaticsAndBases) {
    // Only Rect is bound by name, yet the script uses Shape too: binding a class also binds its
    // base.
    vm.bind<Rect>();
    vm.def("areaOf", &areaOf);
    EXPECT_EQ("rect of area 6\n", out("r := Rect with(2, 3); r describe println"));
    // One argument picks the square constructor, so w and h are both 4 and the area is 16, whether
    // asked through the method or through areaOf.
    EXPECT_EQ("list(16, 4, rect, 16)\n", out("q := Rect with(4); list(q area, q w, q name, areaOf(q)) println"));
    // Setters return the object, which allows the chain. Only w changes, so the area becomes 2.5 *
    // 4 = 10.
    EXPECT_EQ("list(10, wide)\n", out("q setW(2.5) setName(\"wide\"); list(q area, q name) println"));
    EXPECT_EQ("list(shapes, circle of area 0, true)\n",
              out("s := Shape with(\"circle\"); list(Shape family, s describe, Rect proto == Shape) println"));
    EXPECT_EQ("no overload of 'with' takes with(List); tried:\n  with(Number, Number)\n  with(Number)",
              error("Rect with(list())"));
    // The text is not read as a number, and Shape's constructor from a string is not inherited, so
    // neither candidate fits.
    EXPECT_EQ("no overload of 'with' takes with(Sequence); tried:\n  with(Number, Number)\n  with(Number)",
              error("Rect with(\"5\")"));
    // With Rect as its proto, the Shape instance finds the slot w, but its native object has no
    // such member. The type check has to stop the call before the pointer is used as a Rect.
    EXPECT_EQ("CFunction defined for type Rect but called on type Shape", error("o := Shape with(\"c\"); o setProto(Rect); o w"));
    EXPECT_EQ("argument 0 to method 'areaOf' must be a Shape, not a 'Number'", error("areaOf(1)"));
}

TEST_F(Embedded, OperatorsAndAsStringAreMethodNames) {
    vm.bind<V2>();
    // println shows the object through the bound asString, and the sum is (1 + 3, 2 + 4).
    EXPECT_EQ("V2(4, 6)\n4\n", out("v := V2 with(1, 2) + V2 with(3, 4); v println; v x println"));
    EXPECT_EQ("argument 0 to method '+' must be a V2, not a 'Number'", error("V2 with(1, 2) + 3"));
}

TEST(BoundClasses, SharedInstancesLiveWhileEitherSideHoldsThem) {
    const int before = alive;
    std::shared_ptr<Shape> kept;
    std::weak_ptr<Shape> watched;
    {
        Vm vm;
        vm.bind<Rect>();
        vm.def("make", [] { return std::make_shared<Rect>(1, 5); });
        vm.def("keep", [&](std::shared_ptr<Shape> s) { kept = std::move(s); });
        vm.eval("made := make");
        // The shared_ptr from get is a temporary and only the weak one stays, so watching does not
        // itself keep the instance alive.
        watched = vm.get<std::shared_ptr<Shape>>("made");
        // The Rect passed to keep is now held by C++, while the one in made loses its slot and has
        // no C++ owner left.
        vm.eval("keep(Rect with(2, 2)); made = nil");
        vm.eval("System collectGarbage; 20 repeat(Object clone)");
        ASSERT_TRUE(kept);
        EXPECT_EQ(4, kept->area());
    }
    // The state is gone; C++ still holds its share.
    EXPECT_EQ(4, kept->area());
    // The made instance belonged to Io alone, so it must be gone with the state, whereas kept
    // still works.
    EXPECT_TRUE(watched.expired());
    kept.reset();
    EXPECT_EQ(before, alive);
    // No pins may remain once both sides have let go, or instances would leak from one Vm to the
    // next.
    EXPECT_EQ(0u, nativeRoots().size());
}

TEST(BoundClasses, ArgumentsOfACallFromCppAreNotKeptAfterIt) {
    Vm vm;
    vm.bind<Rect>();
    auto area = vm.eval<std::function<double(std::shared_ptr<Shape>)>>("block(s, s area)");
    auto rect = std::make_shared<Rect>(2, 3);
    std::weak_ptr<Shape> watched = rect;
    // Moving gives up the only C++ share, so after the call nothing but a leftover reference in Io
    // could keep the Rect alive.
    EXPECT_EQ(6, area(std::move(rect)));
    vm.eval("System collectGarbage");
    EXPECT_TRUE(watched.expired());

    // every argument of a call with several, and of a call that raised
    auto sum = vm.eval<std::function<double(std::shared_ptr<Shape>, std::shared_ptr<Shape>)>>(
        "block(a, b, if(a area > 5, Exception raise(\"too big\")); a area + b area)");
    // A first side of 1 gives 2 + 1 = 3. A side of 3 gives an area of 6, which is over 5, so the
    // block raises and the arguments must be released on the error path too.
    for (int first : {1, 3}) {
        auto a = std::make_shared<Rect>(first, 2), b = std::make_shared<Rect>(1, 1);
        std::weak_ptr<Shape> watchedA = a, watchedB = b;
        if (first == 1)
            EXPECT_EQ(3, sum(std::move(a), std::move(b)));
        else
            EXPECT_THROW(sum(std::move(a), std::move(b)), ScriptError);
        vm.eval("System collectGarbage");
        EXPECT_TRUE(watchedA.expired()) << first;
        EXPECT_TRUE(watchedB.expired()) << first;
    }
}

// ---------------------------------------------------------------------------
// The C interface functions the binding relies on

TEST(CInterface, SlotsRootsPoolsAndContext) {
    Vm vm;
    IoState *s = vm.state();
    IoObject *lobby = vm.lobby();
    IoSymbol *name = IOSYMBOL(s, "held");
    // The two lookups report a missing slot differently: getSlot gives the nil object, rawGetSlot
    // a null pointer.
    EXPECT_EQ(s->ioNil, IoObject_getSlot_(lobby, name));
    EXPECT_EQ(nullptr, IoObject_rawGetSlot_(lobby, name));

    // A retained object outlives collections until it is let go.
    IoObject *held = IoState_retain_(s, IoList_new(s));
    IoList_rawAppend_(held, IoNumber_newWithDouble_(s, 7));
    vm.eval("System collectGarbage; 50 repeat(list(1, 2))");
    EXPECT_EQ(7, IoNumber_asDouble(IoList_rawAt_(held, 0)));
    EXPECT_EQ(1u, IoList_rawSize(held));
    // An index past the end gives a null pointer rather than an error; the list holds one item, so
    // index 1 is the first such index.
    EXPECT_EQ(nullptr, IoList_rawAt_(held, 1));
    // The slot takes over before retaining stops, so the list is reachable at every moment.
    IoObject_setSlot_to_(lobby, name, held);
    IoState_stopRetaining_(s, held);
    EXPECT_EQ(held, IoObject_rawGetSlot_(lobby, name));

    IoObject *map = IoMap_new(s);
    IoMap_rawAtPut(map, IOSYMBOL(s, "k"), held);
    EXPECT_EQ(held, IoMap_rawAt(map, IOSYMBOL(s, "k")));
    EXPECT_EQ(nullptr, IoMap_rawAt(map, IOSYMBOL(s, "other")));
    EXPECT_EQ(1u, IoList_rawSize(IoMap_rawKeys(map)));

    const std::uintptr_t mark = IoState_pushRetainPool(s);
    IoState_popRetainPool(s);
    // Getting the same mark again shows that the pop restored the pool to its earlier depth.
    EXPECT_EQ(mark, IoState_pushRetainPool(s));
    IoState_popRetainPool(s);

    int context = 0;
    EXPECT_EQ(nullptr, IoState_callbackContext(s));
    IoState_callbackContext_(s, &context);
    EXPECT_EQ(&context, IoState_callbackContext(s));

    // Builds the message + 2 by hand and performs it on the target 3 with the lobby as locals,
    // giving 5. The cached argument is used as it is, without evaluating a message for it.
    IoObject *m = IoMessage_newWithName_(s, IOSYMBOL(s, "+"));
    IoMessage_addCachedArg_(m, IoNumber_newWithDouble_(s, 2));
    EXPECT_EQ(5, IoNumber_asDouble(IoMessage_locals_performOn_(m, lobby, IoNumber_newWithDouble_(s, 3))));
    EXPECT_EQ(9, IoNumber_asDouble(IoState_on_doCString_withLabel_(s, lobby, "4 + 5", "label")));

    IoObject_removeSlot_(lobby, name);
    EXPECT_EQ(nullptr, IoObject_rawGetSlot_(lobby, name));
}
