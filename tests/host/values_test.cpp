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

using Values = capturedvm::CapturedVm;

} // namespace

// ---------------------------------------------------------------------------
// Calls from C++ with a receiver

TEST_F(Values, MethodsTakenAsFunctionsRunOnTheObjectTheyCameFrom) {
    // Slot k differs on each object asked (5 on o, 10 on the Lobby, later 100 on child), so the
    // sum alone tells which receiver a call ran on.
    vm.eval("o := Object clone do(k := 5; m := method(x, k + x); bump := method(x, k = k + x))");
    vm.eval("k := 10; lm := method(x, k * x)");
    Object o = vm.get("o");
    // The function fetched from o keeps o as its receiver: 3 + 5 = 8, where the Lobby's k would
    // give 13.
    EXPECT_EQ(8, o.get<std::function<int(int)>>("m")(3));
    // bump assigns k through its receiver, so the write lands in o: 5 + 2 = 7, which the next line
    // reads back.
    o.get<std::function<void(int)>>("bump")(2);
    EXPECT_EQ(7, o.get<int>("k"));
    // found through a proto, it still runs on the object asked
    vm.eval("child := o clone do(k := 100)");
    // m is stored in o, yet k comes from child: 1 + 100 = 101. Run on o it would answer 1 + 7 = 8,
    // as bump has already raised o's k.
    EXPECT_EQ(101, vm.get("child").get<std::function<int(int)>>("m")(1));
    EXPECT_EQ(20, vm.get<std::function<int(int)>>("lm")(2));
    // with no object to run on, a method runs on the Lobby
    EXPECT_EQ(30, vm.eval<std::function<int(int)>>("getSlot(\"lm\")")(3));
    // a block keeps its own scope
    vm.eval("p := Object clone do(k := 1; blk := block(x, k + x)); o blk := p blk");
    // The block was made inside p, so k is p's 1 and the answer is 2; taking o as the receiver
    // would give 1 + 7 = 8.
    EXPECT_EQ(2, o.get<std::function<int(int)>>("blk")(1));
}

TEST_F(Values, AMethodGivenAsAnArgumentRunsInTheSendersContext) {
    vm.def("applyOne", [](const std::function<int(int)> &f) { return f(1); });
    // The Lobby has no k at this point, so the 8 must be q's 7 plus 1. The second script sends
    // applyOne from the Lobby, after setting k to 5 there, and gets 6.
    EXPECT_EQ("8\n", out("q := Object clone do(k := 7; m := method(x, k + x); run := method(applyOne(getSlot(\"m\")))); "
                         "q run println"));
    EXPECT_EQ("6\n", out("k := 5; applyOne(method(x, k + x)) println"));
}

TEST_F(Values, CallTargetsAnyObject) {
    vm.eval("o := Object clone do(k := 5; m := method(x, k + x))");
    Object o = vm.get("o");
    EXPECT_EQ(8, vm.call<int>(o, "m", 3));
    // The receiver may be the wrapper or its raw pointer; both reach the same o, here 4 + 5 = 9.
    EXPECT_EQ(9, vm.call<int>(o.raw(), "m", 4));
    // The lambda is called on the spot to turn the exception's text into a value to compare.
    // Reaching its last return means that nothing was thrown, and that text fails the comparison.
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
    // Defaults line up with the last parameters: two values serve b and c and leave a required, so
    // f(1) gives 1 2 x and the accepted count is 1 to 3.
    vm.def("f", show, defaults(2, "x"));
    vm.def("g", [](int a, int b) { return a * b; }, defaults(3));
    // Under HostRules the default works alike, 5 - 1 = 4, but a missing argument is reported with
    // a different text, as the last row shows.
    def<HostRules>(vm.lobby(), "h", [](std::int32_t a, std::int32_t b) { return a - b; }, defaults(1));
    // Each row holds Io source and the text of its result or of its error. Arguments fill
    // parameters from the left and are not matched by type: in f(1, "y") the text is checked
    // against b, a Number, and is not moved on to c.
    expectResults({
        {"f(1)", "1 2 x"},
        {"f(1, 5)", "1 5 x"},
        {"f(1, 5, \"y\")", "1 5 y"},
        {"f", "method 'f(Number, Number = 2, Sequence = \"x\")' takes 1 to 3 arguments, not 0"},
        {"f(1, 2, \"y\", 4)", "method 'f(Number, Number = 2, Sequence = \"x\")' takes 1 to 3 arguments, not 4"},
        {"f(1, \"y\")", "argument 1 to method 'f' must be a Number, not a 'Sequence'"},
        {"g(4)", "12"},
        {"g(4, 5)", "20"},
        {"g(1, 2, 3)", "method 'g(Number, Number = 3)' takes 1 or 2 arguments, not 3"},
        {"h(5)", "4"},
        {"h(5, 2)", "3"},
        {"h", "Io Assertion 'args error'"},
    });
}

// ---------------------------------------------------------------------------
// Signatures and docs

TEST_F(Values, MethodObjectsCarryTheirSignatureAndDoc) {
    // The parameters can stay unnamed because the signature is built from their types and the
    // default values; the function itself is not called here.
    vm.def("f", [](int, int, const std::string &) { return std::string(); }, defaults(2, "x"),
           doc("Joins its arguments."));
    vm.def("g", [](const std::string &) {});
    // An overload has no single signature, so its text holds one line per alternative, in the
    // order given.
    vm.def("h", overload([](int a) { return a; }, [](const std::string &s) { return s; }));
    // An optional parameter shows as "Boolean or nil", and its std::nullopt default is written as
    // nil.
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

namespace {
struct Tally {
    int n = 0;
    // The answer is the running total, so a later call shows whether the same Tally was used: add
    // gives 1 by default, then add(5) gives 6.
    int add(int by) { return n += by; }
};
} // namespace

TEST_F(Values, AddonMethodsTakeDefaultsAndCarryTheirSignature) {
    using N = Native<Tally>;
    // addTo answers the new object, which is where the method goes. The scripts call add on that
    // object itself, without cloning, so both calls in the first row share one n.
    N::method(N::addTo(vm.lobby(), "Tally"), "add", &Tally::add, defaults(1), doc("Adds by, 1 unless given."));
    expectResults({
        {"list(Tally add, Tally add(5))", "list(1, 6)"},
        {"Tally getSlot(\"add\") signature", "add(Number = 1) -> Number"},
        {"Tally getSlot(\"add\") doc", "Adds by, 1 unless given."},
        {"Tally add(1, 2)", "method 'add(Number = 1)' takes 0 or 1 arguments, not 2"},
    });
}

// ---------------------------------------------------------------------------
// Containers, variants and spans

namespace {
// The gaps between the values matter: 3 and 5 lie within the range yet belong to no enumerator,
// and the tests below use both.
enum class Color { red = 1, green = 2, blue = 7 };
// This enum gets no Binding, so it stands for an enum that crosses as a plain number.
enum class Unnamed : std::uint8_t { a = 1, b = 2 };
} // namespace

// The order of the alternatives decides: 3 fits int and stops there, while 1.5 does not fit int
// and goes on to double. list(1.5) fails on its item, so no alternative is left, and the error
// names Number once for both int and double.
TEST_F(Values, VariantsTakeTheFirstAlternativeTheValueFits) {
    using V = std::variant<int, double, std::string, std::vector<int>>;
    vm.def("which", [](const V &v) {
        return std::visit(
            [](const auto &x) -> std::string {
                using X = std::decay_t<decltype(x)>;
                // The branch is picked at compile time for each alternative, since the expressions
                // in one branch would not compile for the other types. For doubles, to_string
                // gives "1.500000", which is cut to its first three characters.
                if constexpr (std::is_same_v<X, int>)
                    return "int " + std::to_string(x);
                else if constexpr (std::is_same_v<X, double>)
                    return "double " + std::to_string(x).substr(0, 3);
                else if constexpr (std::is_same_v<X, std::string>)
                    return "text " + x;
                else
                    return "ints " + std::to_string(x.size());
            },
            v);
    });
    // Both arms have to yield one type, so the 0 is converted to a variant holding an int; zero
    // therefore comes back as a number and anything else as text.
    vm.def("give", [](int i) -> std::variant<int, std::string> { return i ? std::variant<int, std::string>("one") : 0; });
    vm.def("f", overload([](int) { return "int"; }, [](double) { return "double"; }));
    // 2 is the value of Unnamed::b and takes the first function; 3 is no value of Unnamed, so the
    // call moves on to int.
    vm.def("g", overload([](Unnamed) { return "enum"; }, [](int) { return "int"; }));
    expectResults({
        {"which(3)", "int 3"},
        {"which(1.5)", "double 1.5"},
        {"which(\"a\")", "text a"},
        {"which(list(1, 2))", "ints 2"},
        {"which(list(1.5))", "argument 0 to method 'which' must be a Number or Sequence or List, not a 'List'"},
        {"which(nil)", "argument 0 to method 'which' must be a Number or Sequence or List, not a 'nil'"},
        {"give(0)", "0"},
        {"give(1)", "one"},
        // an overload, too, takes the first alternative the value fits
        {"f(2)", "int"},
        {"f(2.5)", "double"},
        {"g(2)", "enum"},
        {"g(3)", "int"},
    });
}

TEST_F(Values, SequencesSetsAndArraysAreLists) {
    // Going through std::set drops the duplicate and sorts, so list(3, 1, 3) comes back as list(1,
    // 3).
    vm.def("uniq", [](const std::set<int> &s) { return s; });
    // The order within an unordered set is unspecified, so the size is what gets compared.
    vm.def("count", [](const std::unordered_set<std::string> &s) { return s.size(); });
    // A fixed-size array needs a List of exactly that length; two items are refused before the
    // body could read a[2].
    vm.def("sum3", [](const std::array<int, 3> &a) { return a[0] + a[1] + a[2]; });
    vm.def("three", [] { return std::array<std::string, 3>{"a", "b", "c"}; });
    // The container is taken by value, so the body can change it and hand it back as the result.
    vm.def("front", [](std::deque<int> d) {
        d.push_front(0);
        return d;
    });
    vm.def("rev", [](std::list<std::string> l) {
        l.reverse();
        return l;
    });
    expectResults({
        {"uniq(list(3, 1, 3))", "list(1, 3)"},
        {"count(list(\"a\", \"b\", \"a\"))", "2"},
        {"sum3(list(1, 2, 3))", "6"},
        {"sum3(list(1, 2))", "argument 0 to method 'sum3': expected a List of 3 items, got 2"},
        {"sum3(list(1, 2, \"x\"))", "argument 0 to method 'sum3', item 2 must be a Number, not a 'Sequence'"},
        {"three", "list(a, b, c)"},
        {"front(list(1, 2))", "list(0, 1, 2)"},
        {"rev(list(\"a\", \"b\"))", "list(b, a)"},
        {"uniq(list(1, nil))", "argument 0 to method 'uniq', item 1 must be a Number, not a 'nil'"},
    });
}

TEST_F(Values, IntegerKeyedMapsUseTheKeysDecimalText) {
    // Io's Map has text keys, which are turned into ints here, and std::map then orders them as
    // numbers: -2 comes before 1. "07" is refused although it reads as 7, because the decimal text
    // of 7 is "7".
    vm.def("show", [](const std::map<int, std::string> &m) {
        std::string out;
        for (const auto &[k, v] : m)
            out += std::to_string(k) + "=" + v + ";";
        return out;
    });
    // The key has to fit the key type: 255 is the largest uint8_t, and 256 is an error instead of
    // wrapping round to 0.
    vm.def("small", [](const std::unordered_map<std::uint8_t, int> &m) { return m.size(); });
    // In the other direction the keys become text, so scripts look them up as "-3" and "40".
    vm.def("table", [] { return std::map<long long, double>{{-3, 1.5}, {40, 2}}; });
    expectResults({
        {"show(Map clone atPut(\"1\", \"a\") atPut(\"-2\", \"b\"))", "-2=b;1=a;"},
        {"show(Map clone atPut(\"x\", \"a\"))", "argument 0 to method 'show', item 0: key 'x' names no int32_t"},
        {"show(Map clone atPut(\"07\", \"a\"))", "argument 0 to method 'show', item 0: key '07' names no int32_t"},
        {"show(Map clone atPut(\"1\", 2))", "argument 0 to method 'show', item 0 must be a Sequence, not a 'Number'"},
        {"small(Map clone atPut(\"255\", 1))", "1"},
        {"small(Map clone atPut(\"256\", 1))", "argument 0 to method 'small', item 0: key '256' names no uint8_t"},
        {"list(table at(\"-3\"), table at(\"40\"), table size)", "list(1.5, 2, 2)"},
    });
}

TEST_F(Values, SpansViewTheirArgumentForTheCall) {
    std::string seen;
    // The numbers of the List are presented as contiguous doubles. An empty List gives an empty
    // span, so the loop does not run and the sum is 0.
    vm.def("sum", [](std::span<const double> s) {
        double n = 0;
        for (double x : s)
            n += x;
        return n;
    });
    // The bytes are copied into seen because the view is meant for the duration of the call, while
    // the test looks at them afterwards.
    vm.def("bytes", [&](std::span<const std::byte> b) {
        seen.assign(reinterpret_cast<const char *>(b.data()), b.size());
        return b.size();
    });
    // A span owns nothing, so the array is static: a local one would be gone before the result
    // could be converted.
    vm.def("primes", [] {
        static const int ps[] = {2, 3, 5};
        return std::span<const int>(ps);
    });
    // Bytes come back as a Sequence with number encoding, whereas the ints above become a List.
    // The zero in the middle counts as an item and does not end it.
    vm.def("raw", [] {
        static const std::uint8_t bs[] = {104, 0, 105};
        return std::span<const std::uint8_t>(bs);
    });
    expectResults({
        {"sum(list(1, 2.5))", "3.5"},
        {"sum(list())", "0"},
        {"sum(\"ab\")", "argument 0 to method 'sum' must be a List, not a 'Sequence'"},
        {"bytes(list(1))", "argument 0 to method 'bytes' must be a Sequence, not a 'List'"},
        {"primes", "list(2, 3, 5)"},
        {"list(raw size, raw at(1), raw encoding)", "list(3, 0, number)"},
    });
    // The doubled backslash leaves the \0 escape for Io to read, so the Sequence has four bytes
    // with a NUL in second place.
    EXPECT_EQ("4\n", out("bytes(\"h\\0i!\") println"));
    // The length is given explicitly, since a string built from the pointer alone would end after
    // the "h".
    EXPECT_EQ(std::string("h\0i!", 4), seen);
}

// ---------------------------------------------------------------------------
// Enums by name


template <>
struct iowrap::Binding<Color>
    : Enum<"Color", Value<"Red", Color::red>, Value<"Green", Color::green>, Value<"Blue", Color::blue>> {};

TEST_F(Values, EnumsBoundByNameTakeOnlyTheirDeclaredValues) {
    // Binding puts Color in reach of scripts, with a slot for each declared name. The slots hold
    // numbers: Color Red is 1 and Color Blue is 7.
    vm.bind<Color>();
    // The argument may be a number or a name, and both are checked against the declared values: 7
    // and "Blue" give 70, while 3 is refused although it lies between two of them.
    vm.def("paint", [](Color c) { return static_cast<int>(c) * 10; });
    vm.def("favourite", [] { return Color::blue; });
    // Map keys are matched by name, so "1" is refused here even though the number 1 would do as an
    // argument. The std::map orders by value, which puts Red before Blue.
    vm.def("byColor", [](const std::map<Color, int> &m) {
        std::string out;
        for (const auto &[k, v] : m)
            out += std::to_string(static_cast<int>(k)) + "=" + std::to_string(v) + ";";
        return out;
    });
    // A value without a name, such as 5, falls back to its decimal text as a key, next to "Green"
    // for the named one.
    vm.def("table", [] { return std::map<Color, int>{{Color::green, 1}, {static_cast<Color>(5), 2}}; });
    vm.def("unnamed", [] { return std::map<Unnamed, int>{{Unnamed::b, 3}}; });
    // The default is an enumerator and appears by name in the signature; tint(1) adds 1 to Green's
    // 2 and gives 3.
    vm.def("tint", [](int by, Color c) { return static_cast<int>(c) + by; }, defaults(Color::green));
    expectResults({
        {"list(Color Red, Color Blue, Color type)", "list(1, 7, Color)"},
        {"paint(Color Green)", "20"},
        {"paint(\"Blue\")", "70"},
        {"paint(7)", "70"},
        {"paint(3)", "argument 0 to method 'paint': 3 is not a Color (Red, Green, Blue)"},
        {"paint(\"Purple\")", "argument 0 to method 'paint': 'Purple' is not a Color (Red, Green, Blue)"},
        {"paint(1.5)", "argument 0 to method 'paint': 1.5 is not a Color (Red, Green, Blue)"},
        {"paint(list)", "argument 0 to method 'paint' must be a Color, not a 'List'"},
        {"favourite == Color Blue", "true"},
        {"list(Color nameOf(7), Color nameOf(\"Red\"))", "list(Blue, Red)"},
        {"byColor(Map clone atPut(\"Red\", 1) atPut(\"Blue\", 2))", "1=1;7=2;"},
        {"byColor(Map clone atPut(\"1\", 1))", "argument 0 to method 'byColor', item 0: key '1' names no Color"},
        {"table keys sort", "list(5, Green)"},
        {"unnamed keys", "list(2)"},
        {"tint(1)", "3"},
        {"getSlot(\"tint\") signature", "tint(Number, Color = Green) -> Number"},
    });
}

// ---------------------------------------------------------------------------
// Exceptions that keep their kind

namespace {
struct NotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Deriving from NotFound lets the tests check that the C++ inheritance holds in Io as well.
struct Missing : NotFound {
    using NotFound::NotFound;
};
} // namespace

TEST_F(Values, RegisteredExceptionsCrossAsTheirKind) {
    // The base is registered first, then named as the parent of Missing, which is what makes
    // isKindOf(NotFound) true for a Missing in Io.
    vm.registerException<NotFound>("NotFound");
    vm.registerException<Missing, NotFound>("Missing");
    // The return type is spelled out because the body only throws, from which void would be
    // deduced.
    vm.def("find", [](const std::string &k) -> int { throw NotFound("no key " + k); });
    vm.def("lose", [] { throw Missing("lost"); });
    // std::runtime_error is not registered, so it arrives as a plain Exception with its text
    // wrapped in a longer message.
    vm.def("fail", [] { throw std::runtime_error("plain"); });
    // This raise crosses twice: out of Io into C++ through inner, then back into Io through viaIo,
    // and it still has its type and text at the end.
    auto inner = vm.eval<std::function<void()>>("block(NotFound raise(\"inner\"))");
    vm.def("viaIo", [&] { inner(); });
    // In the catch row, Missing does not match a NotFound, so the first catch is passed over. The
    // second prints "caught ", and the print appended below then adds the nil that the chain
    // answers.
    const Case inIo[] = {
        {"e := try(find(\"a\")); list(e type, e error, e isKindOf(Exception))", "list(NotFound, no key a, true)"},
        {"e := try(lose); list(e type, e isKindOf(NotFound))", "list(Missing, true)"},
        {"try(find(\"a\")) catch(Missing, \"no\" print) catch(NotFound, \"caught \" print)", "caught nil"},
        {"e := try(fail); list(e type, e error)", "list(Exception, Caught C++-Exception 'plain')"},
        {"e := try(viaIo); list(e type, e error)", "list(NotFound, inner)"},
    };
    for (const Case &c : inIo)
        EXPECT_EQ(c.result, out(std::string(c.code) + " print")) << c.code;
    struct Thrown {
        const char *code;
        const char *kind; // of the C++ exception caught
        const char *what;
    };
    // Sub has no C++ type of its own, so it is thrown as its registered ancestor NotFound. A plain
    // Exception has no such ancestor and becomes a ScriptError.
    const Thrown cases[] = {
        {"NotFound raise(\"gone\")", "NotFound", "gone"},
        {"Missing raise(\"gone too\")", "Missing", "gone too"},
        {"Sub := NotFound clone; Sub raise(\"sub\")", "NotFound", "sub"},
        {"find(\"b\")", "NotFound", "no key b"},
        {"Exception raise(\"other\")", "ScriptError", "other"},
    };
    for (const Thrown &c : cases) {
        // Starting from "none" makes a script that throws nothing fail the comparison.
        std::string kind = "none", what;
        // Missing has to be caught before its base NotFound, or the NotFound handler would take it
        // and report the wrong kind.
        try {
            vm.eval(c.code);
        } catch (const Missing &e) {
            kind = "Missing", what = e.what();
        } catch (const NotFound &e) {
            kind = "NotFound", what = e.what();
        } catch (const ScriptError &e) {
            kind = "ScriptError", what = e.what();
        }
        EXPECT_EQ(c.kind, kind) << c.code;
        EXPECT_EQ(c.what, what) << c.code;
    }
    // Registering a type again gives back the object made the first time, whatever name is passed.
    EXPECT_EQ(vm.registerException<NotFound>("Again"), vm.eval("NotFound").raw());
}

TEST_F(Values, AproposShowsBoundMethodsByTheirSignature) {
    vm.def("frobnicate", [](int a) { return a; }, doc("Frobs a number."));
    using N = Native<Tally>;
    N::method(N::addTo(vm.lobby(), "Tally"), "frobAdd", &Tally::add, defaults(1));
    // An ordinary value is listed with its contents, in contrast to the two bound methods, which
    // are listed by signature. The doc follows after "--" where there is one, and frobAdd has
    // none.
    out("frobValue := 3");
    EXPECT_EQ("Lobby\n  frobValue = 3\n  frobnicate(Number) -> Number -- Frobs a number.\nTally\n  frobAdd(Number = 1) -> Number\n",
              out("apropos(\"frob\")"));
}
