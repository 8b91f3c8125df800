// Flag and object accessors, type predicates, IOSYMBOL, IOASSERT and the
// value conversions, against the fake VM (whose raise returns).
#include "fake_vm.hpp"
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

using namespace iowrap;
using FakeVm = fakevm::Vm;

namespace {

// Checks the binding's flag accessors, type predicates, assertion macro and value conversions by
// comparing them with tables of expected results. The flag tests call accessors through
// member-function pointers and compare the whole shared byte, so damage to a neighbouring bit
// shows up. The conversion tests make objects in a fake VM, convert them and then look at
// vm.errors(), which tells a silent clamp from a raised error. Tests of failing conversions also
// hold a VmScope, since the exception that comes out depends on whether the code runs inside the
// VM.
struct FlagCase {
    const char *name;
    unsigned bit;
    std::uint32_t (IoObjectData::*get)() const;
    void (IoObjectData::*set)(std::uint32_t);
};

// Getter and setter share one name, so each static_cast picks the overload by its signature;
// taking the address without it would be ambiguous. IOTYPE_FLAGS applies this macro to each flag,
// which keeps the table in step with the flag list.
#define FLAG_CASE(name, bit)                                                                                 \
    FlagCase{#name, bit, static_cast<std::uint32_t (IoObjectData::*)() const>(&IoObjectData::name),       \
             static_cast<void (IoObjectData::*)(std::uint32_t)>(&IoObjectData::name)},
const FlagCase flagCases[] = {IOTYPE_FLAGS(FLAG_CASE)};
#undef FLAG_CASE

// Gives a reference to the byte that holds the flags, so a test can preset and compare all eight
// bits at once instead of relying on the accessors under test.
std::uint8_t &flagByte(IoObjectData &d) {
    return d.hasDoneLookupisActivatableisDirtyownsSlotsisSymbolisLocalsisReferencedsentWillFree;
}

} // namespace

TEST(Flags, EachAccessorOwnsExactlyItsBit) {
    ASSERT_EQ(8u, std::size(flagCases));
    for (const FlagCase &f : flagCases) {
        SCOPED_TRACE(f.name);
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << f.bit);
        // 0x5A and 0xA5 are complements, so each bit starts once set and once clear among mixed
        // neighbours. For bit 2 the mask is 0x04: from 0x5A setting gives 0x5E and clearing gives
        // 0x5A again, while from 0xFF clearing gives 0xFB.
        for (std::uint8_t start : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}, std::uint8_t{0xA5}}) {
            IoObjectData d{};
            flagByte(d) = start;
            EXPECT_EQ((start & mask) ? 1u : 0u, (d.*f.get)()); // 0 or 1, never the mask

            (d.*f.set)(1);
            EXPECT_EQ(start | mask, flagByte(d));
            EXPECT_EQ(1u, (d.*f.get)());

            (d.*f.set)(0);
            EXPECT_EQ(start & ~mask & 0xFF, flagByte(d));
            EXPECT_EQ(0u, (d.*f.get)());

            // The steps above left the bit clear, so the byte is restored first; a refused value
            // must then leave it equal to start.
            flagByte(d) = start;
            EXPECT_THROW((d.*f.set)(2), AssertionFailure);
            EXPECT_THROW((d.*f.set)(0xFFFFFFFFu), AssertionFailure);
            EXPECT_EQ(start, flagByte(d));
        }
    }
}

TEST(Flags, ObjectLevelIsDirtyPair) {
    FakeVm vm;
    IoObject *o = vm.object("Object");
    // 0x83 has bit 2 clear and bits set on both sides of it, so setting isDirty must give 0x83 |
    // 0x04 = 0x87 and clearing must come back to 0x83. The refused 3 has its low bit set, so a
    // setter that merely masked its argument would be caught by the missing throw.
    flagByte(*IoObject_deref(o)) = 0x83;
    IoObject_isDirty_(o, 1);
    EXPECT_EQ(1u, IoObject_isDirty(o));
    EXPECT_EQ(0x87, flagByte(*IoObject_deref(o)));
    IoObject_isDirty_(o, 0);
    EXPECT_EQ(0x83, flagByte(*IoObject_deref(o)));
    EXPECT_THROW(IoObject_isDirty_(o, 3), AssertionFailure);
    EXPECT_EQ(0x83, flagByte(*IoObject_deref(o)));
}

TEST(Accessors, DataPointerSharesTheUnionAndTagCarriesState) {
    FakeVm vm;
    IoObject *o = vm.object("Object");
    int x = 0;
    IoObject_setDataPointer_(o, &x);
    EXPECT_EQ(&x, IoObject_dataPointer(o));
    IoObjectData *d = IoObject_deref(o);
    // The pointer, the double and the 32-bit view start at the same address and the union is no
    // bigger than a double, so storing one overwrites the others: an object holds a number or a
    // data pointer, not both.
    EXPECT_EQ(static_cast<void *>(&d->data.pointers.ptr), static_cast<void *>(&d->data.d));
    EXPECT_EQ(static_cast<void *>(&d->data.pointers.ptr), static_cast<void *>(&d->data.ui32));
    EXPECT_EQ(sizeof(double), sizeof(d->data));
    EXPECT_EQ(vm.state(), IoObject_state(o));
    EXPECT_EQ(IoObject_deref(o)->tag, IoObject_tag(o));
}

TEST(Predicates, CompareTheWholeTypeNameCaseSensitively) {
    FakeVm vm;
    struct Case {
        IoObject *object;
        bool number;
        bool seq;
    };
    // The near misses differ from Number and Sequence by case, by extra letters or by being cut
    // short, so a prefix or case-blind comparison would answer true for at least one of them.
    const Case cases[] = {
        {vm.number(1), true, false},
        {vm.sequence("1"), false, true},
        {vm.object("number"), false, false},
        {vm.object("Numbers"), false, false},
        {vm.object("Num"), false, false},
        {vm.object("sequence"), false, false},
        {vm.object("SequenceX"), false, false},
        {vm.object("Object"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(IoObject_name(c.object));
        EXPECT_EQ(c.number, ISNUMBER(c.object));
        EXPECT_EQ(c.seq, ISSEQ(c.object));
    }
}

TEST(Symbols, PassTheWholeLength) {
    FakeVm vm;
    IoObject *empty = IOSYMBOL(vm.state(), "");
    EXPECT_EQ(0u, vm.symbolLength());
    EXPECT_EQ("", FakeVm::bytesOf(empty));
    // The view carries its length of 5; measuring up to the first NUL would pass 2 and lose the
    // last bytes.
    IoObject *withNul = IOSYMBOL(vm.state(), std::string_view("ab\0cd", 5));
    EXPECT_EQ(5u, vm.symbolLength());
    EXPECT_EQ(std::string("ab\0cd", 5), FakeVm::bytesOf(withNul));
}

TEST(Ioassert, EvaluatesTheTextOnceAndOnlyOnFailureThenReturns) {
    FakeVm vm;
    IoObject *m = vm.message({});
    int evaluated = 0;
    // Counting inside the text makes both a needless and a repeated evaluation visible: a second
    // call would turn the message into 'count 2'.
    auto text = [&] {
        ++evaluated;
        return std::string("count ") + std::to_string(evaluated);
    };
    IOASSERT(vm.lobby(), m, true, text());
    EXPECT_EQ(0, evaluated);
    EXPECT_TRUE(vm.errors().empty());

    bool wentOn = false;
    IOASSERT(vm.lobby(), m, false, text());
    wentOn = true;
    EXPECT_TRUE(wentOn);
    EXPECT_EQ(1, evaluated);
    ASSERT_EQ(1u, vm.errors().size());
    EXPECT_EQ("Io Assertion 'count 1'", vm.errors()[0]);
}

// ---------------------------------------------------------------------------
// Numbers

namespace {
constexpr std::int32_t i32min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t i64max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t u32max = std::numeric_limits<std::uint32_t>::max();
} // namespace

TEST(Conversion, NumbersFromNumbersAndSequences) {
    FakeVm vm;
    struct Case {
        const char *label;
        IoObject *in;
        double asDouble;
        std::int32_t asInt;
        std::uint32_t asUint;
        std::int64_t asLong;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // A double cannot hold 2^63 - 1 and rounds it to 2^63, one past the largest int64, so this
    // value has to clamp to i64max and cannot simply be cast.
    const double two63 = 9223372036854775808.0; // INT64_MAX as a double
    // Fractions are cut toward zero, and values outside int32 give i32min in the int column
    // whichever side they leave by. For a negative Number the unsigned column holds the int
    // result's bits, so -1 gives 4294967295 and -inf gives 2147483648, while negative text gives
    // 0. The int64 column clamps at both ends, and NaN gives i64min there but 0 as unsigned.
    const Case cases[] = {
        {"Number 3", vm.number(3), 3, 3, 3, 3},
        {"Number -1", vm.number(-1), -1, -1, 4294967295u, -1},
        {"Number -2", vm.number(-2), -2, -2, 4294967294u, -2},
        {"Number 2.9", vm.number(2.9), 2.9, 2, 2, 2},
        {"Number 0.5", vm.number(0.5), 0.5, 0, 0, 0},
        {"Number 3e9", vm.number(3e9), 3e9, i32min, 3000000000u, 3000000000},
        {"Number 4294967295", vm.number(4294967295.0), 4294967295.0, i32min, u32max, 4294967295},
        {"Number 2^32", vm.number(4294967296.0), 4294967296.0, i32min, u32max, 4294967296},
        {"Number 1e20", vm.number(1e20), 1e20, i32min, u32max, i64max},
        {"Number inf", vm.number(inf), inf, i32min, u32max, i64max},
        {"Number -inf", vm.number(-inf), -inf, i32min, 2147483648u, i64min},
        {"Number NaN", vm.number(nan), nan, i32min, 0, i64min},
        {"Number 2^63", vm.number(two63), two63, i32min, u32max, i64max},
        {"Number -2^63", vm.number(-two63), -two63, i32min, 2147483648u, i64min},
        {"Seq 12.75", vm.sequence("12.75"), 12.75, 12, 12, 12},
        {"Seq -12.75", vm.sequence("-12.75"), -12.75, -12, 0, -12},
        {"Seq -1", vm.sequence("-1"), -1, -1, 0, -1},
        {"Seq 0.5", vm.sequence("0.5"), 0.5, 0, 0, 0},
        {"Seq 1", vm.sequence("1"), 1, 1, 1, 1},
        {"Seq 3e9", vm.sequence("3000000000"), 3e9, i32min, 3000000000u, 3000000000},
        {"Seq 2147483647.9", vm.sequence("2147483647.9"), 2147483647.9, 2147483647, 2147483647u, 2147483647},
        {"Seq -2147483648.5", vm.sequence("-2147483648.5"), -2147483648.5, i32min, 0, -2147483648},
        {"Seq 2147483648", vm.sequence("2147483648"), 2147483648.0, i32min, 2147483648u, 2147483648},
        {"Seq 4294967295.5", vm.sequence("4294967295.5"), 4294967295.5, i32min, 4294967295u, 4294967295},
        {"Seq 1e20", vm.sequence("1e20"), 1e20, i32min, 4294967295u, i64max},
        {"Seq inf", vm.sequence("inf"), inf, i32min, u32max, i64max},
        {"Seq not a number", vm.sequence("abc"), nan, i32min, 0, i64min},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // NaN compares unequal to itself, so EXPECT_EQ could not pass for these rows.
        if (std::isnan(c.asDouble))
            EXPECT_TRUE(std::isnan(IoObjectTo<double>(c.in)));
        else
            EXPECT_EQ(c.asDouble, IoObjectTo<double>(c.in));
        EXPECT_EQ(c.asInt, IoObjectTo<std::int32_t>(c.in));
        EXPECT_EQ(c.asUint, IoObjectTo<std::uint32_t>(c.in));
        EXPECT_EQ(c.asLong, IoObjectTo<std::int64_t>(c.in));
    }
    EXPECT_TRUE(vm.errors().empty());
}

TEST(Conversion, TextCopiesTheBytesBeforeTheFirstNul) {
    FakeVm vm;
    struct Case {
        std::string in;
        std::string out;
    };
    // The input length counts bytes after a NUL, but the text ends at the first one: the five
    // bytes ab\0cd give ab, and a leading NUL gives empty text. Non-ASCII bytes pass through
    // unchanged.
    const Case cases[] = {
        {"abc", "abc"},
        {"", ""},
        {std::string("ab\0cd", 5), "ab"},
        {std::string("\0x", 2), ""},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case &c : cases) {
        IoObject *seq = vm.sequence(c.in);
        EXPECT_EQ(c.out, IoObjectTo<ReadOnlyText>(seq));
        EXPECT_EQ(c.out, IoObjectTo<ImmutableText>(seq));
    }
    // Each conversion is its own copy, independent of the VM's bytes.
    IoObject *seq = vm.sequence("same");
    std::string a = IoObjectTo<std::string>(seq);
    const std::string b = IoObjectTo<std::string>(seq);
    a[0] = 'X';
    EXPECT_EQ("same", b);
    EXPECT_EQ("same", FakeVm::bytesOf(seq));
    EXPECT_TRUE(vm.errors().empty());
}

TEST(Conversion, BoolFromVmTruthValuesAndNumbers) {
    FakeVm vm;
    // In the fake, ioTrue and ioFalse share the type name Object, so the conversion has to tell
    // them apart by address. Among numbers, -2 is true because the test is against zero, not for
    // being positive.
    EXPECT_TRUE(IoObjectTo<bool>(vm.state()->ioTrue));
    EXPECT_FALSE(IoObjectTo<bool>(vm.state()->ioFalse));
    EXPECT_FALSE(IoObjectTo<bool>(vm.nil()));
    EXPECT_FALSE(IoObjectTo<bool>(vm.number(0)));
    EXPECT_TRUE(IoObjectTo<bool>(vm.number(-2)));
    EXPECT_EQ(vm.state()->ioTrue, IoObjectFrom<bool>(vm.state(), true));
    EXPECT_EQ(vm.state()->ioFalse, IoObjectFrom<bool>(vm.state(), false));
}

TEST(Conversion, FromNativeMakesNumbersAndSequences) {
    FakeVm vm;
    IoObject *n = IoObjectFrom<std::int32_t>(vm.state(), -7);
    ASSERT_TRUE(ISNUMBER(n));
    EXPECT_EQ(-7.0, IoNumber_asDouble(n));
    EXPECT_EQ(2147483647.0, IoNumber_asDouble(IoObjectFrom<std::int32_t>(vm.state(), 2147483647)));
    EXPECT_EQ(0.25, IoNumber_asDouble(IoObjectFrom<double>(vm.state(), 0.25)));
    EXPECT_EQ(1e12, IoNumber_asDouble(IoObjectFrom<std::int64_t>(vm.state(), 1000000000000)));

    struct Case {
        IoObject *seq;
        std::string bytes;
        int encoding;
    };
    // A sequence made by the fake's IoSeq_newWithData_length_ starts with -1 as item type and
    // encoding, so the binding must set both afterwards for these rows to match. Text is marked
    // UTF-8 and raw bytes as numbers, and an embedded NUL is kept, unlike in text coming in.
    const Case cases[] = {
        {IoObjectFrom<std::string>(vm.state(), "hi"), "hi", iotype::CENCODING_UTF8},
        {IoObjectFrom<std::string>(vm.state(), std::string("a\0b", 3)), std::string("a\0b", 3), iotype::CENCODING_UTF8},
        {IoObjectFrom<std::string>(vm.state(), ""), "", iotype::CENCODING_UTF8},
        {IoObjectFrom<RawBytes>(vm.state(), RawBytes{0, 1, 255}), std::string("\0\1\xff", 3), iotype::CENCODING_NUMBER},
        {IoObjectFrom<RawBytes>(vm.state(), RawBytes{}), "", iotype::CENCODING_NUMBER},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(ISSEQ(c.seq));
        EXPECT_EQ(c.bytes, FakeVm::bytesOf(c.seq));
        EXPECT_EQ(iotype::CTYPE_uint8_t, FakeVm::itemTypeOf(c.seq));
        EXPECT_EQ(c.encoding, FakeVm::encodingOf(c.seq));
    }
}

// Where the VM's raise returns, a failed conversion must not return a value.
TEST(Conversion, UnsupportedTypeRaisesThenThrowsWhenTheRaiseReturns) {
    FakeVm vm;
    // Marks the code as running inside the VM; on the host side a failed conversion throws
    // ScriptError and records no VM error.
    VmScope inVm;
    struct Case {
        const char *label;
        std::function<void()> convert;
        std::string error;
    };
    IoObject *number = vm.number(1);
    IoObject *plain = vm.object("Object");
    IoObject *seq = vm.sequence("1");
    const Case cases[] = {
        {"text of Number", [&] { IoObjectTo<std::string>(number); }, "Unsupported type 'Number'"},
        {"double of Object", [&] { IoObjectTo<double>(plain); }, "Unsupported type 'Object'"},
        {"int of Object", [&] { IoObjectTo<std::int32_t>(plain); }, "Unsupported type 'Object'"},
        {"uint of nil", [&] { IoObjectTo<std::uint32_t>(vm.nil()); }, "Unsupported type 'nil'"},
        {"int64 of Object", [&] { IoObjectTo<std::int64_t>(plain); }, "Unsupported type 'Object'"},
        {"bool of Sequence", [&] { IoObjectTo<bool>(seq); }, "Unsupported type 'Sequence'"},
    };
    std::size_t raised = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(c.convert(), AssertionFailure);
        // Exactly one more error per case: a conversion that raised twice, or threw without
        // raising, would break the count, and ASSERT stops the test before back() is read from a
        // wrong list.
        ASSERT_EQ(++raised, vm.errors().size());
        EXPECT_EQ(c.error, vm.errors().back());
    }
}

TEST(Conversion, ARaiseThatUnwindsPassesThrough) {
    FakeVm vm;
    VmScope inVm;
    // From here the fake's raise throws fakevm::Raise after recording the text, so the conversion
    // must let that exception go by and not replace it with its own.
    vm.raiseThrows(true);
    try {
        IoObjectTo<std::string>(vm.number(1));
        FAIL() << "conversion returned";
    } catch (const fakevm::Raise &r) {
        EXPECT_EQ("Unsupported type 'Number'", r.text);
    }
}
