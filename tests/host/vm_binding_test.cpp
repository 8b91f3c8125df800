// The binding on the real VM while its collector runs: after records and
// class instances cross over in a loop, every piece of pinned storage is
// pointed at by live objects with exactly one pin each, and freeing the
// state releases all of it.
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace iowrap;

namespace {

// Counts the native storage alive.
struct Live {
    static inline int count = 0;
    Live() { ++count; }
    Live(const Live &) { ++count; }
    Live &operator=(const Live &) = default;
    ~Live() { --count; }
};

struct Tracked {
    std::int32_t i = 0;
    std::string s;
    Live live;
};

class Shared {
public:
    void inc() { ++n; }
    std::int32_t value() const { return n; }
    std::int32_t n = 0;
    Live live;
};

struct Mixed {
    bool b = false;
    double d = 0;
    std::int64_t l = 0;
};

Tracked bump(Tracked t) {
    ++t.i;
    return t;
}

std::string printed;
extern "C" void capturePrint(void *, const UArray *s) { printed += UArray_asCString(s); }

bool stressed() {
    const char *v = std::getenv("IO_GC_STRESS");
    return v && *v && *v != '0';
}

// One VM state with the print callback captured and binding output muted.
class RealVm : public ::testing::Test {
protected:
    void SetUp() override {
        printed.clear();
        state = IoState_new();
        IoState_init(state);
        IoState_printCallback_(state, capturePrint);
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        if (state)
            IoState_free(state);
        bindingOutput = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0u, nativeRoots().size());
        EXPECT_EQ(0, Live::count);
    }
    std::string run(const std::string &source) {
        printed.clear();
        IoState_doCString_(state, source.c_str());
        return printed;
    }
    void expectOnePinPerStorage() {
        EXPECT_EQ(nativeRoots().size(), nativeRoots().totalPins());
        EXPECT_EQ(static_cast<std::size_t>(Live::count), nativeRoots().size());
    }

    IoState *state = nullptr;
    std::string bindingOutput;
    const int rounds = stressed() ? 300 : 8000;
};

} // namespace

template <>
struct iowrap::Binding<Tracked> : Record<"Tracked", Field<"i", &Tracked::i>, Field<"s", &Tracked::s>> {};
template <>
struct iowrap::Binding<Mixed>
    : Record<"Mixed", HostRules, Field<"b", &Mixed::b>, Field<"d", &Mixed::d>, Field<"l", &Mixed::l>> {};
template <>
struct iowrap::Binding<Shared> : Class<"Shared", SharedInstance, Method<"inc", &Shared::inc>, Method<"value", &Shared::value>> {};

TEST_F(RealVm, RecordConversionsInALoopLeaveNoPinsBehind) {
    IoObject *lobby = IoState_lobby(state);
    IoObject_addMethod_(lobby, IOSYMBOL(state, "bump"), IoFunctionWrap<bump>);
    IoObject_setSlot_to_(lobby, IOSYMBOL(state, "t"), IoObjectFrom<Tracked>(state, Tracked{0, "x", {}}));

    const std::string n = std::to_string(rounds);
    EXPECT_EQ(n + "\nx\n", run("for(k, 1, " + n + ", t = bump(t)); t i println; t s println"));
    expectOnePinPerStorage();
    // A full collection frees every dropped clone, and with it its storage.
    run("Collector collect");
    expectOnePinPerStorage();
    EXPECT_LT(Live::count, 10);

    // Freeing the state gives back every pin (checked in TearDown).
    IoState_free(state);
    state = nullptr;
}

TEST_F(RealVm, ClassClonesAndOwnInstancesLeaveNoPinsBehind) {
    IoDStruct<Shared>::registerProto(state);
    IoObject *proto = IoState_protoWithInitFunction_(state, &IoDStruct<Shared>::proto);
    Shared *shared = IoDStruct<Shared>::data(proto);
    for (int k = 0; k < 50; ++k)
        IoDStruct<Shared>::newWithData(state, new Shared);

    const std::string n = std::to_string(rounds);
    EXPECT_EQ(n + "\n", run("for(k, 1, " + n + ", Shared clone inc); Shared value println"));
    EXPECT_EQ(rounds, shared->n);
    run("Collector collect");
    // Every instance alive is pinned, own instances once each; the shared
    // one holds a pin per object not yet collected, most of them gone.
    EXPECT_EQ(static_cast<std::size_t>(Live::count), nativeRoots().size());
    EXPECT_EQ(nativeRoots().size() - 1, nativeRoots().totalPins() - nativeRoots().pins(shared));
    EXPECT_LT(nativeRoots().pins(shared), static_cast<std::size_t>(rounds / 2));
}

TEST_F(RealVm, BoolDoubleAndInt64FieldsUseTheVmsValues) {
    IoDStruct<Mixed>::registerProto(state);
    EXPECT_EQ("true\n2.5\ntrue\n-7\nfalse\nfalse\n",
              run(R"(m := Mixed clone setB(true) setD("2.5") setL(1e10)
m b println; m d println; (m l == 1e10) println
m setL(-7.9) l println
m setB(nil) b println; m setB(0) b println)"));
    EXPECT_EQ("Unsupported type 'Sequence'\ntrue\n",
              run(R"(m := Mixed clone setB(true); e := try(m setB("yes")); e error println; m b println)"));
}

TEST_F(RealVm, EachStateOnAThreadGetsItsOwnPrototypes) {
    IoState *second = IoState_new();
    IoState_init(second);
    IoState_printCallback_(second, capturePrint);
    IoDStruct<Shared>::registerProto(state);
    IoDStruct<Shared>::registerProto(second);
    IoObject_setSlot_to_(IoState_lobby(second), IOSYMBOL(second, "t"), IoObjectFrom<Tracked>(second, Tracked{7, "b", {}}));
    printed.clear();
    IoState_doCString_(second, "Shared clone inc; Shared value println; t i println; (Tracked == t proto) println");
    EXPECT_EQ("1\n7\ntrue\n", printed);
    EXPECT_EQ("0\n", run("Shared value println"));
    IoState_free(second);

    // The first state goes on, and registers the record type of its own.
    IoObject_setSlot_to_(IoState_lobby(state), IOSYMBOL(state, "t"), IoObjectFrom<Tracked>(state, Tracked{9, "a", {}}));
    EXPECT_EQ("1\n9\n", run("Shared clone inc; Shared value println; t i println"));
}

// Type checks compare the tags of the state seen last; freeing a state retires them.
TEST_F(RealVm, TypeChecksForgetTheTagsOfAFreedState) {
    IoState *second = IoState_new();
    IoState_init(second);
    for (IoState *s : {state, second, state, second}) {
        IoObject *n = IoNumber_newWithDouble_(s, 2.5);
        IoObject *text = IOSYMBOL(s, "2.5");
        EXPECT_TRUE(ISNUMBER(n));
        EXPECT_FALSE(ISNUMBER(text));
        EXPECT_TRUE(ISSEQ(text));
        EXPECT_FALSE(ISSEQ(n));
        EXPECT_EQ(2.5, IoObjectTo<double>(n));
        EXPECT_EQ("2.5", IoObjectTo<std::string>(text));
    }
    ASSERT_EQ(static_cast<const void *>(second), detail::stateCache.state);
    const std::uint64_t generation = detail::stateGeneration.load();
    IoState_free(second);
    EXPECT_NE(generation, detail::stateGeneration.load());
    IoObject *n = IoNumber_newWithDouble_(state, 4);
    EXPECT_TRUE(ISNUMBER(n));
    EXPECT_FALSE(ISSEQ(n));
    EXPECT_EQ(static_cast<const void *>(state), detail::stateCache.state);
}

// Texts up to 15 bytes are copied inline, longer ones by the library.
TEST_F(RealVm, TextsOfEveryLengthAroundTheInlineCopyConvert) {
    for (std::size_t n : {0, 1, 14, 15, 16, 17, 40}) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text += static_cast<char>('a' + i % 26);
        EXPECT_EQ(text, IoObjectTo<std::string>(IoObjectFrom<std::string>(state, text))) << n;
    }
    // the bytes before the first NUL
    EXPECT_EQ("ab", IoObjectTo<std::string>(IoObjectFrom<std::string>(state, std::string("ab\0cd", 5))));
}
