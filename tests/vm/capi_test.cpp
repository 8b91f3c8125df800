// The VM's C interface, as an embedder uses it.
#include "iovm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The state is reached through the object's tag, so a tag made by hand needs its state field set
// before this can be used on its objects.
IoState *stateOf(IoObject *o) { return static_cast<IoState *>(o->object->tag->state); }

// Collects what the VM prints. The text keeps growing until a test clears it, so checks made after
// several runs see all their output.
struct Output {
    std::string text;
    int calls = 0;
};

// The context is the pointer stored in the state's callbackContext, which the fixture sets to its
// own Output.
void capture(void *context, const UArray *s) {
    Output *out = static_cast<Output *>(context);
    out->text += UArray_asCString(s);
    out->calls++;
}

struct HostExit {
    int code;
};

// Throwing instead of returning carries the exit code up through the running script to the test
// and keeps the process alive.
void throwingExit(void *, int code) { throw HostExit{code}; }

// Gives each test a fresh state. TearDown frees it before the members are destroyed, so out is
// still there for anything printed while freeing.
class Vm : public ::testing::Test {
protected:
    void SetUp() override {
        state = IoState_new();
        IoState_init(state);
        state->callbackContext = &out;
        IoState_printCallback_(state, capture);
    }
    void TearDown() override {
        if (state) IoState_free(state);
    }
    IoObject *run(const char *code) { return IoState_doCString_(state, code); }
    IoSymbol *sym(const char *s) { return IoState_symbolWithCString_(state, s); }

    IoState *state = nullptr;
    Output out;
};

TEST_F(Vm, PrintCallbackReceivesEverythingAScriptPrints) {
    run("write(\"a\", 1); \"b\" print; 2 println; writeln(\"c\")");
    EXPECT_EQ(out.text, "a1b2\nc\n");
    // This is a lower bound, as the output arrives in pieces and a println may be passed on in
    // more than one.
    EXPECT_GE(out.calls, 4);
}

TEST_F(Vm, DoCStringAnswersTheValueOfTheSource) {
    // Four times the arc tangent of 1 is pi, so the answer shows that operators and number
    // precision survive the trip.
    IoObject *v = run("1 atan * 4");
    ASSERT_STREQ(IoObject_name(v), "Number");
    EXPECT_DOUBLE_EQ(IoNumber_asDouble(v), 3.14159265358979323846);
    EXPECT_EQ(IoState_lastException(state), nullptr);
    EXPECT_EQ(run("Lobby"), IoState_lobby(state));
}

TEST_F(Vm, UncaughtExceptionIsReportedAndAnswersNil) {
    // nil is a single object per state, so it can be fetched once and compared by pointer.
    IoObject *nil = run("nil");
    IoObject *v = run("1\n\nnosuchthing");
    EXPECT_EQ(v, nil);
    EXPECT_NE(IoState_lastException(state), nullptr);
    EXPECT_EQ(out.text,
              "\n  Exception: Object does not respond to 'nosuchthing'\n  ---------\n"
              "  Object nosuchthing                   [string] 3\n\n");
}

TEST_F(Vm, ParseErrorIsReportedWithLine) {
    IoObject *nil = run("nil");
    EXPECT_EQ(run("a := 1\nfoo(1, 2"), nil);
    EXPECT_NE(out.text.find("Exception: compile error: \"unmatched ()s\" on line 2"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("[string] 2"), std::string::npos) << out.text;
}

TEST_F(Vm, ExitCallsTheExitCallbackAndHostExceptionsPassThrough) {
    IoState_exitCallback_(state, throwingExit);
    // The last row sends exit without a code, which counts as 0, and does so while the arguments
    // of list are being evaluated.
    for (auto [code, want] : {std::pair{"exit(3)", 3}, {"System exit(4)", 4}, {"list(1, exit)", 0}}) {
        try {
            run(code);
            ADD_FAILURE() << code << " returned";
        } catch (const HostExit &e) {
            EXPECT_EQ(e.code, want) << code;
        }
    }
    // The state stays usable after a host exception crossed it.
    EXPECT_DOUBLE_EQ(IoNumber_asDouble(run("1 + 1")), 2);
}

TEST_F(Vm, DoFileOfAMissingFileIsReported) {
    IoObject *nil = run("nil");
    EXPECT_EQ(IoState_doFile_(state, "/no/such/dir/x.io"), nil);
    EXPECT_NE(out.text.find("Exception: unable to read file '/no/such/dir/x.io'"), std::string::npos) << out.text;
}

// IoState_error_ leaves by unwinding, so the lines after it are reached only if it fails to.
// Passing m lets the trace name the message that was being run.
IoObject *failing(IoObject *self, IoObject *, IoObject *m) {
    IoState_error_(stateOf(self), m, "bad %s %d", "thing", 42);
    ADD_FAILURE() << "IoState_error_ returned";
    return self;
}

TEST_F(Vm, ErrorFromNativeCodeRaisesAnIoException) {
    IoObject_addMethod_(IoState_lobby(state), sym("failing"), failing);
    // Caught by try, the error is a value whose text has the format filled in. The uncaught run
    // below goes to the print callback instead, with a trace.
    IoObject *v = run("e := try(failing); e error");
    ASSERT_STREQ(IoObject_name(v), "Sequence");
    EXPECT_STREQ(IoSeq_asCString(v), "bad thing 42");
    run("failing");
    EXPECT_NE(out.text.find("  Exception: bad thing 42\n  ---------\n  failing "), std::string::npos) << out.text;
}

IoObject *answerSelf(IoObject *self, IoObject *, IoObject *) { return self; }

// A method added through the C interface runs only on receivers of the tag
// its owner had; core natives stay callable on any receiver they accept.
TEST_F(Vm, AddedMethodsRunOnlyOnTheirOwnersTag) {
    IoObject *shape = IoObject_new(state);
    IoTag *shapeTag = IoTag_newWithName_("Shape");
    shapeTag->state = state;
    // The tag is put on before the method is added, because the method is bound to the tag its
    // owner has at that moment.
    shape->object->tag = shapeTag;
    IoObject_addMethod_(shape, sym("me"), answerSelf);
    IoObject_setSlot_to_(IoState_lobby(state), sym("Shape"), shape);
    // square finds me through its proto, but its own tag differs from Shape's, so the call is
    // refused.
    IoObject *square = IoObject_rawClonePrimitive(shape);
    IoTag *squareTag = IoTag_newWithName_("Square");
    squareTag->state = state;
    square->object->tag = squareTag;
    IoObject_setSlot_to_(IoState_lobby(state), sym("Square"), square);
    // The Lobby's tag is named Object, so a plain Object clone may run lobbyMe while the number 3
    // may not.
    IoObject_addMethod_(IoState_lobby(state), sym("lobbyMe"), answerSelf);

    struct Case {
        const char *code;
        const char *printed;
    };
    const Case cases[] = {
        {"(Shape me == Shape) print", "true"},
        {"e := try(Square me); e error print", "CFunction defined for type Shape but called on type Square"},
        {"(lobbyMe == Lobby) print", "true"},
        {"o := Object clone; (o lobbyMe == o) print", "true"},
        {"e := try(3 lobbyMe); e error print", "CFunction defined for type Object but called on type Number"},
        {"(Square clone type .. (list(1) size)) print", "Square1"},
    };
    for (const Case &c : cases) {
        // The output accumulates, so it is cleared to keep one case's text out of the next.
        out.text.clear();
        run(c.code);
        EXPECT_EQ(c.printed, out.text) << c.code;
    }
}

// Packs three findings into one number: the argument count times 100, plus 10 if the first
// argument is a Number, plus 1 if reading past the last one gives nil. probe(1, "x") gives 200 +
// 10 + 1 = 211, and probe without arguments gives 1.
IoObject *argsProbe(IoObject *self, IoObject *locals, IoObject *m) {
    int n = IoMessage_argCount(m);
    IoObject *past = IoMessage_locals_valueArgAt_(m, locals, n);
    IoObject *first = IoMessage_locals_valueArgAt_(m, locals, 0);
    IoState *st = stateOf(self);
    // Runs a script in the middle of the native call; the two arguments fetched before it are
    // still used afterwards.
    IoObject *l = IoState_doCString_(st, "list");
    (void)l;
    return IoNumber_newWithDouble_(st, n * 100 + (past == IoState_doCString_(st, "nil") ? 1 : 0) +
                                           (IoObject_name(first)[0] == 'N' ? 10 : 0));
}

TEST_F(Vm, ArgumentsAreCountedAndEvaluatedOnRequest) {
    IoObject_addMethod_(IoState_lobby(state), sym("probe"), argsProbe);
    EXPECT_DOUBLE_EQ(IoNumber_asDouble(run("probe(1, \"x\")")), 211);
    EXPECT_DOUBLE_EQ(IoNumber_asDouble(run("probe")), 1);
}

// The counters are globals because the tag callbacks receive nothing but a pointer. The test
// resets them before it starts.
int freed = 0;
int marked = 0;
// The tag is copied to the clone so that its callbacks, and the name Thing, apply there too.
void *countingClone(void *p) {
    IoObject *c = IoObject_rawClonePrimitive(static_cast<IoObject *>(p));
    c->object->tag = static_cast<IoObject *>(p)->object->tag;
    return c;
}
void countingFree(void *) { freed++; }
void countingMark(void *) { marked++; }

// The address of this function also serves as the key under which the proto is registered and
// looked up again.
IoObject *makeProto(void *state) {
    IoState *st = static_cast<IoState *>(state);
    IoObject *o = IoObject_new(st);
    IoTag *tag = IoTag_newWithName_("Thing");
    tag->state = st;
    tag->cloneFunc = countingClone;
    tag->freeFunc = countingFree;
    tag->markFunc = countingMark;
    o->object->tag = tag;
    return o;
}

TEST(VmLifetime, TagCallbacksRunForCloneMarkAndFree) {
    freed = marked = 0;
    IoState *state = IoState_new();
    IoState_init(state);
    IoObject *proto = makeProto(state);
    IoState_registerProtoWithFunc_(state, proto, makeProto);
    EXPECT_EQ(IoState_protoWithInitFunction_(state, makeProto), proto);
    IoObject_setSlot_to_(IoState_lobby(state), IoState_symbolWithCString_(state, "Thing"), proto);
    // Held by the host alone: unlike the proto, this clone is not stored in any slot.
    IoObject *clone = IOCLONE(proto);
    EXPECT_STREQ(IoObject_name(clone), "Thing");
    EXPECT_TRUE(IoObject_hasCloneFunc_(clone, countingClone));
    EXPECT_FALSE(IoObject_hasCloneFunc_(IoState_lobby(state), countingClone));
    IoState_doCString_(state, "things := list; 10 repeat(things append(Thing clone)); System collectGarbage");
    // At least the ten clones in the list and their proto are reachable, hence 11.
    EXPECT_GE(marked, 11);
    // Taking the count beforehand leaves out anything freed earlier. Dropping the list makes its
    // ten clones unreachable, so the difference is at least 10.
    int before = freed;
    IoState_doCString_(state, "things = nil; System collectGarbage");
    EXPECT_GE(freed - before, 10);
    IoState_free(state);
    EXPECT_GE(freed, 12);  // the proto and the first clone at the end
}

TEST_F(Vm, SymbolsAreInternedByTextAndLength) {
    // Equal text gives the same pointer: the first three bytes of "abcdef" are the symbol "abc".
    EXPECT_EQ(sym("abc"), IoState_symbolWithCString_length_(state, "abcdef", 3));
    // The length decides, not the NUL, so these three bytes are a different symbol from "a".
    IoSymbol *withNul = IoState_symbolWithCString_length_(state, "a\0b", 3);
    EXPECT_NE(withNul, sym("a"));
    EXPECT_EQ(withNul, IoState_symbolWithCString_length_(state, "a\0b", 3));
    EXPECT_EQ(IoState_symbolWithCString_length_(state, "", 0), sym(""));
}

TEST_F(Vm, NumbersAndSequencesCrossTheInterface) {
    IoNumber *n = IoNumber_newWithDouble_(state, -7.9);
    // The conversion cuts towards zero: -7.9 becomes -7, not -8.
    EXPECT_EQ(IoNumber_asInt(n), -7);
    EXPECT_DOUBLE_EQ(IoNumber_asDouble(n), -7.9);
    const unsigned char bytes[] = {'h', 'i', 0, 'x'};
    IoSeq *s = IoSeq_newWithData_length_(state, bytes, sizeof bytes);
    IoObject_setSlot_to_(IoState_lobby(state), sym("s"), s);
    // Io counts all four bytes, whereas the C string below is read up to the NUL and compares as
    // "hi".
    EXPECT_DOUBLE_EQ(IoNumber_asDouble(run("s size")), 4);
    EXPECT_STREQ(IoSeq_asCString(s), "hi");
    // Changes the array behind s in place. The slot in the Lobby refers to the same object, so the
    // script prints the bytes as numbers.
    UArray *u = static_cast<UArray *>(s->object->data.pointers.ptr);
    UArray_setItemType_(u, CTYPE_uint8_t);
    UArray_setEncoding_(u, CENCODING_NUMBER);
    run("s println");
    EXPECT_EQ(out.text, "104, 105, 0, 120\n");
    EXPECT_DOUBLE_EQ(IoSeq_asDouble(IoSeq_newWithData_length_(state, (const unsigned char *)"12.75", 5)), 12.75);
}

TEST_F(Vm, TextCrossesTheInterfaceAsUtf8WhateverItsWidth) {
    // from scripts: the UTF-8 form of ucs2 and ucs4 literals, and of buffers
    for (const char *text : {"abc", "h\xc3\xa9llo", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80x"}) {
        std::string code = std::string("s := \"") + text + "\"";
        EXPECT_STREQ(IoSeq_asCString(run(code.c_str())), text);
        EXPECT_STREQ(IoSeq_asCString(run("s asMutable")), text);
        // to scripts: bytes marked UTF-8 become what the literal is
        IoSeq *made = IoSeq_newWithData_length_(state, reinterpret_cast<const unsigned char *>(text), std::strlen(text));
        // Equal text could still be held in different widths, so the script compares size and
        // encoding as well.
        UArray_setEncoding_(static_cast<UArray *>(made->object->data.pointers.ptr), CENCODING_UTF8);
        IoObject_setSlot_to_(IoState_lobby(state), sym("t"), made);
        EXPECT_EQ(run("t == s and t size == s size and t encoding == s encoding"), run("true")) << text;
        EXPECT_STREQ(IoSeq_asCString(made), text);
    }
}

TEST_F(Vm, DeepRecursionRaisesInsteadOfCrashing) {
    // f calls itself without end; try turns the overflow into an ordinary exception with a text.
    IoObject *v = run("f := method(n, f(n + 1)); e := try(f(0)); e error");
    ASSERT_STREQ(IoObject_name(v), "Sequence");
    EXPECT_NE(std::string(IoSeq_asCString(v)).find("Stack overflow"), std::string::npos);
    // Here the depth comes from the nesting of the source and not from calls. There is no try, so
    // the message goes to the print callback and the answer is nil.
    std::string nested(100000, '(');
    EXPECT_EQ(run(nested.c_str()), run("nil"));
    EXPECT_NE(out.text.find("Stack overflow"), std::string::npos);
}

}  // namespace

namespace {

// Collects first, then uses the number that collectGarbage answers as the count of objects, so
// garbage does not blur a comparison.
double liveObjects(IoState *state) { return IoNumber_asDouble(IoState_doCString_(state, "System collectGarbage")); }

TEST(VmLifetime, HostObjectsAreReleasedAfterTheNextCall) {
    IoState *state = IoState_new();
    IoState_init(state);
    double before = liveObjects(state);
    // No slot refers to these objects; the state holds on to them until the next call from the
    // host ends.
    for (int i = 0; i < 20000; i++) IoSeq_newWithData_length_(state, (const unsigned char *)"tmp", 3);
    IoObject *kept = IoSeq_newWithData_length_(state, (const unsigned char *)"kept", 4);
    IoObject_setSlot_to_(IoState_lobby(state), IoState_symbolWithCString_(state, "kept"), kept);
    // The call rooting them ends; what the host stored stays.
    IoState_doCString_(state, "nil");
    double after = liveObjects(state);
    // The margin of 100 allows for kept and other small additions, and is far below the 20000
    // temporaries that would show if they had stayed.
    EXPECT_LT(after, before + 100);
    EXPECT_STREQ(IoSeq_asCString(IoState_doCString_(state, "kept")), "kept");
    IoState_free(state);
}

TEST(VmLifetime, TagsOfCollectedObjectsAreFreedWithTheState) {
    // Under LeakSanitizer a tag left behind is reported.
    IoState *state = IoState_new();
    IoState_init(state);
    for (int i = 0; i < 3; i++) {
        // Each object gets a tag of its own and is stored nowhere, so the collection below takes
        // the objects while the tags stay with the state until it is freed.
        IoObject *o = IoObject_new(state);
        IoTag *tag = IoTag_newWithName_("Transient");
        tag->state = state;
        o->object->tag = tag;
    }
    IoState_doCString_(state, "System collectGarbage");
    EXPECT_GT(liveObjects(state), 0);
    IoState_free(state);
}

}  // namespace
