// Bound classes on the real VM: prototypes without an instance, what a clone
// gets, Io methods overriding C++ virtual functions, properties of every
// kind, and results that refer to, copy or hand over instances.
#include "captured_vm.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace iowrap;

namespace {

// Counts the instances alive.
struct Live {
    // One counter serves every fixture type that has a Live member, so expectAllReleased can
    // compare a single number with zero whichever classes a test used.
    static inline int count = 0;
    Live() { ++count; }
    // Copies have to count too: a compiler-made copy constructor would skip the increment while
    // the destructor still decrements, and the count would drift below zero.
    Live(const Live &) : Live() {}
    ~Live() { --count; }
};

// Gives 9 rather than the 9.000000 of std::to_string, so texts such as "area 9" can be compared
// literally.
std::string number(double d) { return detail::numberText(d); }

// Abstract, no default constructor; scripts supply `area`.
class Shape {
public:
    explicit Shape(std::string name) : name(std::move(name)) {}
    virtual ~Shape() = default;
    virtual double area() const = 0;
    // Calls area() virtually, so an Io `area` shows up in the text although describe itself stays
    // the C++ one.
    virtual std::string describe() const { return name + " of area " + number(area()); }
    std::string name;
    Live live;
};

// The C++ type behind a scripted Shape. Each override first looks for an Io method on the
// instance's object and otherwise falls back to C++, which is how C++ callers come to run script
// code.
struct IoShape : Overridable<Shape> {
    using Overridable::Overridable;
    // There is no C++ body to fall back on, so without an Io `area` the call throws "pure virtual
    // Shape::area has no Io method".
    double area() const override { IOWRAP_OVERRIDE_PURE(double, Shape, area); }
    std::string describe() const override { IOWRAP_OVERRIDE(std::string, Shape, describe); }
};

// Concrete, no default constructor, copyable.
class Square {
public:
    explicit Square(double side) : side(side) {}
    virtual ~Square() = default;
    virtual double area() const { return side * side; }
    // Goes through the virtual area(), so an Io `area` changes the result even when `scaled` is
    // left to C++.
    virtual double scaled(double k) const { return area() * k; }
    virtual double perimeter() const { return 4 * side; } // not bound
    // Not virtual, hence not in the trampoline; an Io `area` still reaches it through the virtual
    // call inside.
    std::string describe() const { return "area " + number(area()); }
    double side;
    Live live;
};

struct IoSquare : Overridable<Square> {
    using Overridable::Overridable;
    double area() const override { IOWRAP_OVERRIDE(double, Square, area); }
    double scaled(double k) const override { IOWRAP_OVERRIDE(double, Square, scaled, k); }
    // Overridden here but absent from the binding, so a lookup meets no bound method and the C++
    // function runs: 8 for side 2.
    double perimeter() const override { IOWRAP_OVERRIDE(double, Square, perimeter); }
};

// Derived from a bound class, bound with it as its base.
struct Tile : Square {
    explicit Tile(double side) : Square(side) {}
    // The extra 1 tells a Tile from a Square: side 3 gives 10 here and 9 there, so a clone sliced
    // to its base would be noticed.
    double area() const override { return side * side + 1; }
};

// An interface C++ implements, bound without constructors.
struct Task {
    // Scripts hold an Echo as a Task and delete it through this base, which needs the destructor
    // to be virtual.
    virtual ~Task() = default;
    virtual std::string run() const = 0;
};
struct Echo : Task {
    std::string run() const override { return "echo"; }
    Live live;
};

// Default-constructible and copyable; and the same asking for sharing.
struct Box {
    double w = 0;
    Live live;
};
struct Pool {
    double w = 0;
    Live live;
};
// Neither copyable nor default-constructible: clones share.
struct Handle {
    // The unique_ptr member rules out copying and this constructor suppresses the default one,
    // which leaves a clone nothing to be made with.
    explicit Handle(double v) : v(std::make_unique<double>(v)) {}
    double value() const { return *v; }
    void set(double x) { *v = x; }
    std::unique_ptr<double> v;
    Live live;
};
// Default-constructible only: a clone gets a fresh one.
struct Fresh {
    Fresh() = default;
    explicit Fresh(double v) : v(std::make_unique<double>(v)) {}
    // -1 marks a default-made instance, so a clone of one holding 4 shows whether it was copied,
    // shared or made anew.
    double value() const { return v ? *v : -1; }
    std::unique_ptr<double> v;
};

struct Gadget {
    // A const member: the binding answers `setId` with a read-only error instead of writing.
    const std::string id = "g1";
    double level = 1;
    double ratio() const { return r; }
    void setRatio(double v) {
        // Throws before r is assigned, so a refused value leaves the old ratio. Scripts see the
        // exception as a raised error with its text.
        if (v < 0)
            throw std::invalid_argument("negative ratio");
        r = v;
    }
    double r = 0.5;
    // Outlives the VM and the test: what a script sets here stays set for the rest of the process.
    static inline double made = 0;
    // For a const static no setter slot exists at all, so `setLimit` is an unknown message, unlike
    // `setId`, which exists and refuses.
    static inline const double limit = 10;
};

// This and the next function are free functions bound as methods; the first parameter, by
// reference or by pointer, receives the instance.
double doubled(Gadget &g) { return g.level * 2; }
double levelOf(const Gadget *g) { return g->level; }

struct Point {
    double x = 0;
    Live live;
};

// Each Body adds two to Live::count, its own and its Point's; the tests on lifetime rely on that
// number.
struct Body {
    Point p;
    Point &pos() { return p; }
    const Point &cpos() const { return p; }
    Point *ptr() { return &p; }
    // Adds 1, and handOver adds 2, so a result can be told from the part itself: with x at 3 they
    // give 4 and 5. The caller owns the raw pointer, hence takeOwnership in the binding.
    Point *fresh() const { return new Point{p.x + 1, {}}; }
    std::unique_ptr<Point> handOver() const { return std::make_unique<Point>(Point{p.x + 2, {}}); }
    // Reads the part directly, so a script can tell whether a write through some result reached
    // the Body or a copy.
    double px() const { return p.x; }
    Live live;
};

// Default-constructible: its prototype's instance is a trampoline too.
struct Dial {
    virtual ~Dial() = default;
    virtual double tick() { return 1; }
};
struct IoDial : Overridable<Dial> {
    using Overridable::Overridable;
    double tick() override { IOWRAP_OVERRIDE(double, Dial, tick); }
};

// Makes the virtual call from C++, where a script's own `o area` would find the Io slot without
// entering C++ at all.
double areaOf(const Square *s) { return s->area(); }

// An instance C++ keeps and lends to scripts by reference.
Point *loosePoint = nullptr;

// Methods with defaults and docs; a record of what each call received.
struct Mixer {
    // Writes out what it received, so the result shows which arguments were given and which were
    // filled in from defaults.
    std::string mix(int a, int b, const std::string &sep) const { return std::to_string(a) + sep + std::to_string(b); }
    static int scale(int v, int by) { return v * by; }
    double level = 1;
};
// Inherits mix, so `&HostMixer::mix` is really a pointer to a member of Mixer; the binding has to
// accept it for the derived class.
struct HostMixer : Mixer {};

} // namespace

// The specializations stand outside the unnamed namespace because C++ requires a namespace
// enclosing the template, and they must come before the first bind that uses them.
template <>
struct iowrap::Binding<Shape> : Class<"Shape", Trampoline<IoShape>, Ctor<std::string>, Method<"area", &Shape::area>,
                                      Method<"describe", &Shape::describe>> {};
template <>
struct iowrap::Binding<Square>
    : Class<"Square", Trampoline<IoSquare>, Ctor<double>, Method<"area", &Square::area>,
            Method<"scaled", &Square::scaled>, Method<"describe", &Square::describe>, Property<"side", &Square::side>> {};
// Lists no methods: `area` and `scaled` come from Square's binding, and the virtual call behind
// `&Square::area` still lands in Tile::area.
template <>
struct iowrap::Binding<Tile> : Class<"Tile", Base<Square>, Ctor<double>> {};
template <>
struct iowrap::Binding<Dial> : Class<"Dial", Trampoline<IoDial>, Method<"tick", &Dial::tick>> {};
template <>
struct iowrap::Binding<Task> : Class<"Task", Method<"run", &Task::run>> {};
template <>
struct iowrap::Binding<Box> : Class<"Box", Property<"w", &Box::w>> {};
// Same shape as Box except for SharedInstance: a clone refers to the prototype's instance although
// Pool could be copied.
template <>
struct iowrap::Binding<Pool> : Class<"Pool", SharedInstance, Property<"w", &Pool::w>> {};
template <>
struct iowrap::Binding<Handle>
    : Class<"Handle", Ctor<double>, Method<"value", &Handle::value>, Method<"set", &Handle::set>> {};
template <>
struct iowrap::Binding<Fresh> : Class<"Fresh", Ctor<double>, Method<"value", &Fresh::value>> {};
template <>
struct iowrap::Binding<Gadget>
    : Class<"Gadget", Property<"id", &Gadget::id>, ReadOnly<"level", &Gadget::level>,
            Property<"ratio", &Gadget::ratio, &Gadget::setRatio>,
            Property<"half", [](const Gadget &g) { return g.r / 2; }>,
            Property<"lvl", &Gadget::level, [](Gadget &g, double v) { g.level = v; }>,
            StaticProperty<"made", &Gadget::made>, StaticProperty<"limit", &Gadget::limit>,
            Method<"doubled", &doubled>, Method<"levelOf", &levelOf>,
            Method<"raise", [](Gadget &g, double k) { return g.level += k; }>> {};
// Defaults fill the last parameters: two of them for mix make `mix(1)` into 1, 2, "-". mixAll
// binds the same function without defaults and so demands all three.
template <>
struct iowrap::Binding<Mixer>
    : Class<"Mixer", Method<"mix", &Mixer::mix, defaultArgs<2, FixedString("-")>, docText<"Joins a and b.">>,
            Method<"mixAll", &Mixer::mix>, StaticMethod<"scale", &Mixer::scale, defaultArgs<10>, docText<"v times by.">>,
            Property<"level", &Mixer::level, nullptr, docText<"How loud.">>, ReadOnly<"fixed", &Mixer::level>> {};
template <>
struct iowrap::Binding<HostMixer> : Class<"HostMixer", HostRules, Method<"mix", &HostMixer::mix, defaultArgs<5, FixedString("-")>>> {};
template <>
struct iowrap::Binding<Point> : Class<"Point", Property<"x", &Point::x>> {};
// By default a reference or pointer result refers to the part and a const reference is copied; the
// Return policies override that for the same functions under other names.
template <>
struct iowrap::Binding<Body>
    : Class<"Body", Method<"pos", &Body::pos>, Method<"cpos", &Body::cpos>, Method<"ptr", &Body::ptr>,
            Method<"posCopy", &Body::pos, Return::copy>, Method<"posRef", &Body::pos, Return::reference>,
            Method<"fresh", &Body::fresh, Return::takeOwnership>, Method<"handOver", &Body::handOver>,
            Method<"px", &Body::px>, Property<"part", &Body::p>,
            Method<"loose", [](Body &) { return loosePoint; }, Return::reference>> {};

namespace {

class Classes : public capturedvm::CapturedVm {
protected:
    // GoogleTest builds a new fixture for each test, so slots and overrides set on a prototype in
    // one test do not reach the next.
    Classes() {
        vm.bind<Shape>();
        vm.bind<Square>();
        vm.bind<Task>();
        vm.bind<Dial>();
        vm.bind<Tile>();
        vm.bind<Box>();
        vm.bind<Pool>();
        vm.bind<Handle>();
        vm.bind<Fresh>();
        vm.bind<Gadget>();
        vm.bind<Point>();
        vm.bind<Body>();
        vm.bind<Mixer>();
        vm.bind<HostMixer>();
        vm.def("areaOf", &areaOf);
        vm.def("describeOf", [](const Shape *s) { return s->describe(); });
        // Answers by value as a plain Square, yet the object the script receives must still accept
        // Io overrides that C++ callers see.
        vm.def("twin", [](const Square &s) { return s; });
        vm.def("tickOf", [](Dial *d) { return d->tick(); });
        vm.def("makeTask", [] { return std::unique_ptr<Task>(new Echo); });
        // nil arrives as a null pointer, answered with -1. Otherwise the Point is deleted when p
        // goes out of scope on return.
        vm.def("sink", [](std::unique_ptr<Point> p) { return p ? p->x : -1; });
        vm.def("sinkSquare", [](std::unique_ptr<Square> s) { return s->area(); });
        vm.def("keepPoint", [this](std::shared_ptr<Point> p) { keptPoint = std::move(p); });
        vm.def("keepSquare", [this](std::shared_ptr<Square> s) { keptSquare = std::move(s); });
    }
    // Freeing the state releases every instance the test made.
    void expectAllReleased() {
        // C++'s own shares go first, because they would keep instances alive past the VM.
        // Replacing the Vm then frees the old state with its objects, and only after that can the
        // count be zero.
        keptPoint.reset();
        keptSquare.reset();
        vm = Vm();
        EXPECT_EQ(0, Live::count);
        EXPECT_EQ(0u, nativeRoots().size());
    }
    // Each script's printed line, or its error's text.
    void expectLines(const std::vector<std::pair<std::string, std::string>> &cases) {
        // The inner parentheses group statements joined by semicolons, so println gets the value
        // of the last one. An error prints its text through the second statement; both ways end in
        // a newline, which the expected strings include.
        for (const auto &[code, expected] : cases)
            EXPECT_EQ(expected, out("e := try((" + code + ") println); e ifNonNil(e error println)")) << code;
    }
    std::shared_ptr<Point> keptPoint;
    std::shared_ptr<Square> keptSquare;
};

TEST_F(Classes, PrototypesWithoutAnInstanceRefuseMethodsAndWithMakesOne) {
    expectLines({
        {"Shape area", "Shape has no instance: make one with with(...)\n"},
        {"Shape clone describe", "Shape has no instance: make one with with(...)\n"},
        {"Square area", "Square has no instance: make one with with(...)\n"},
        {"Square setSide(2)", "Square has no instance: make one with with(...)\n"},
        {"areaOf(Square)", "argument 0 to method 'areaOf': Square has no instance: make one with with(...)\n"},
        {"Square with(3) area", "9\n"},
        {"Square with(3) clone area", "9\n"},
        {"Tile area", "Tile has no instance: make one with with(...)\n"},
        {"areaOf(Tile clone)", "argument 0 to method 'areaOf': Tile has no instance: make one with with(...)\n"},
        {"list(Tile with(3) area, areaOf(Tile with(3) clone))", "list(10, 10)\n"},
        {"Shape with(\"s\") area", "Caught C++-Exception 'pure virtual Shape::area has no Io method'\n"},
        {"s := Shape with(\"sq\"); s area := method(4); s describe", "sq of area 4\n"},
        // an interface bound without constructors, its instances made by C++
        {"makeTask run", "echo\n"},
        {"Task run", "Task has no instance: make one with with(...)\n"},
    });
    expectAllReleased();
}

// In the table each clone is changed and the original read beside it: `list(2, 7, false)` means
// separate instances, `list(5, 5, true)` one shared by both objects, which then also compare
// equal.
TEST_F(Classes, ClonesCopyTheInstanceUnlessTheTypeShares) {
    expectLines({
        {"c := Box clone; c setW(5); list(Box w, c w)", "list(0, 5)\n"},
        {"b := Box clone setW(2); c := b clone; c setW(7); list(b w, c w, b == c)", "list(2, 7, false)\n"},
        {"c := Pool clone; c setW(5); list(Pool w, c w, Pool == c)", "list(5, 5, true)\n"},
        // by the copy constructor of the instance's type, the trampoline's
        {"q := Square with(2); r := q clone; r setSide(3); list(q area, r area)", "list(4, 9)\n"},
        // no copy constructor: a default-made one; neither: shared
        {"list(Fresh with(4) value, Fresh with(4) clone value)", "list(4, -1)\n"},
        {"h := Handle with(1); k := h clone; k set(6); list(h value, k value)", "list(6, 6)\n"},
    });
    // A copy made by C++ as a derived type is copied as that type.
    vm.eval("t := makeTask; u := t clone");
    EXPECT_EQ("echo\n", out("u run println"));
    expectAllReleased();
}

// Every value is taken on both sides, by message and through a C++ caller. The method of P uses
// `side` of the receiver, so k with side 3 gives 30 and P gives 20; with resend, 2 * 2 doubled is
// 8.
TEST_F(Classes, IoMethodsOverrideVirtualFunctionsForCppCallersToo) {
    expectLines({
        {"o := Square with(2); o area := method(1000); list(o area, areaOf(o), o describe)", "list(1000, 1000, area 1000)\n"},
        {"o := Square with(3); list(o area, areaOf(o), o describe)", "list(9, 9, area 9)\n"},
        // an override in a proto of the object; self is the object
        {"P := Square with(2); P area := method(side * 10); k := P clone setSide(3); list(areaOf(k), areaOf(P))",
         "list(30, 20)\n"},
        // the Io method calling the C++ one: no recursion
        {"o := Square with(2); o area := method(resend * 2); list(o area, areaOf(o))", "list(8, 8)\n"},
        {"o := Square with(2); o scaled := method(k, k + 1); list(o scaled(5), o describe)", "list(6, area 4)\n"},
        {"s := Shape with(\"t\"); s area := method(7); describeOf(s)", "t of area 7\n"},
        // the prototype's instance, and a copy C++ answers by value
        {"Dial tick := method(5); list(tickOf(Dial), tickOf(Dial clone))", "list(5, 5)\n"},
        {"t := twin(Square with(2)); t area := method(7); list(areaOf(t), t describe)", "list(7, area 7)\n"},
        {"o := Square with(2); o area := method(Exception raise(\"no area\")); areaOf(o)", "no area\n"},
        {"o := Square with(2); o area := method(\"text\"); areaOf(o)", "expected a Number, not a 'Sequence'\n"},
    });
    expectAllReleased();
}

TEST_F(Classes, AnInstanceOutlivingItsObjectRunsItsCppFunctions) {
    vm.eval("o := Square with(2); o area := method(50); keepSquare(o)");
    // The object is still reachable from the lobby, so the C++ call runs the Io method.
    EXPECT_EQ(50, keptSquare->area());
    vm.eval("o = nil; Collector collect");
    // The object is collected but the shared_ptr kept the instance, which falls back to its own
    // side * side.
    EXPECT_EQ(4, keptSquare->area());
    // one whose object nothing reaches, not yet collected: the collector may
    // free the object while the override looks up and runs its method
    vm.eval("o := Square with(2); o area := method(side * 20); o scaled := method(k, area * k); keepSquare(o); o = nil");
    // Several rounds, since a collection may fall at a different point in each.
    for (int i = 0; i < 3; ++i) {
        // With the object alive, area is 2 * 20 = 40 and scaled 80; once it is gone, 4 * 2 = 8. A
        // collection between the two lookups still leaves one of these values.
        const double scaled = keptSquare->scaled(2);
        EXPECT_TRUE(scaled == 80 || scaled == 8) << scaled;
        EXPECT_EQ(8, keptSquare->perimeter());
    }
    // and one whose state is gone
    vm.eval("o := Square with(3); o area := method(70); keepSquare(o)");
    EXPECT_EQ(70, keptSquare->area());
    // Frees the state while keptSquare lives on; the next call must not touch it and gives 3 * 3.
    vm = Vm();
    EXPECT_EQ(9, keptSquare->area());
    expectAllReleased();
}

// Writes are read back through other members: setRatio(2) makes half 1, and setLvl(4) gives
// doubled 8, then raise(2) brings level to 6.
TEST_F(Classes, PropertiesOfEveryKind) {
    expectLines({
        {"g := Gadget clone; list(g id, g level, g ratio, g half, g lvl)", "list(g1, 1, 0.5, 0.25, 1)\n"},
        {"Gadget clone setId(\"x\")", "'id' is a read-only property of Gadget\n"},
        {"Gadget clone setLevel(3)", "'level' is a read-only property of Gadget\n"},
        {"Gadget clone setHalf(3)", "'half' is a read-only property of Gadget\n"},
        {"g := Gadget clone setRatio(2); list(g ratio, g half)", "list(2, 1)\n"},
        {"Gadget clone setRatio(-1)", "Caught C++-Exception 'negative ratio'\n"},
        {"Gadget clone setRatio(\"a\")", "argument 0 to method 'setRatio' must be a Number, not a 'Sequence'\n"},
        {"g := Gadget clone setLvl(4); list(g level, g doubled, g levelOf, g raise(2), g level)", "list(4, 8, 4, 6, 6)\n"},
        {"Gadget setMade(3); list(Gadget made, Gadget clone made, Gadget limit)", "list(3, 3, 10)\n"},
        {"Gadget setLimit(1)", "Gadget does not respond to 'setLimit'\n"},
    });
    // Reads the C++ variable itself, to show that the setter wrote there and not into a slot of
    // the script's object.
    EXPECT_EQ(3, Gadget::made);
}

TEST_F(Classes, MembersTakeDefaultsAndCarryTheirSignatureAndDoc) {
    expectResults({
        {"list(Mixer mix(1), Mixer mix(1, 3), Mixer mix(1, 3, \"+\"))", "list(1-2, 1-3, 1+3)"},
        {"Mixer mix", "method 'mix(Number, Number = 2, Sequence = \"-\")' takes 1 to 3 arguments, not 0"},
        {"Mixer mixAll(1)", "method 'mixAll(Number, Number, Sequence)' takes 3 arguments, not 1"},
        {"list(Mixer scale(2), Mixer scale(2, 3))", "list(20, 6)"},
        {"list(HostMixer mix(7), HostMixer mix(1, 2))", "list(7-5, 1-2)"},
        {"HostMixer mix(7, 1, \"/\")", "7/1"},
        {"Mixer getSlot(\"mix\") signature", "mix(Number, Number = 2, Sequence = \"-\") -> Sequence"},
        {"Mixer getSlot(\"mix\") doc", "Joins a and b."},
        {"Mixer getSlot(\"mixAll\") doc", "nil"},
        {"Mixer getSlot(\"scale\") signature", "scale(Number, Number = 10) -> Number"},
        {"Mixer getSlot(\"scale\") doc", "v times by."},
        {"Mixer getSlot(\"level\") signature", "level() -> Number"},
        {"Mixer getSlot(\"setLevel\") signature", "setLevel(Number)"},
        {"Mixer getSlot(\"level\") doc", "How loud."},
        {"Mixer getSlot(\"fixed\") signature", "fixed() -> Number"},
        {"Body getSlot(\"pos\") signature", "pos() -> Point"},
        {"Gadget getSlot(\"ratio\") signature", "ratio() -> Number"},
        {"Gadget getSlot(\"setRatio\") signature", "setRatio(Number)"},
        {"Gadget getSlot(\"made\") signature", "made() -> Number"},
        {"Gadget getSlot(\"setMade\") signature", "setMade(Number)"},
        {"Gadget getSlot(\"raise\") signature", "raise(Number) -> Number"},
        {"Square getSlot(\"scaled\") signature", "scaled(Number) -> Number"},
        {"Tile getSlot(\"scaled\") signature", "scaled(Number) -> Number"},
    });
}

// Each script writes through the result and reads px: 5 or 2 means the write reached the Body, 0
// that it went to a copy. In the second, ptr sets 7 and part then stores 7 + 1.
TEST_F(Classes, ReferenceResultsReachTheOwnersPart) {
    expectLines({
        {"b := Body clone; b pos setX(5); b px", "5\n"},
        {"b := Body clone; b ptr setX(7); b part setX(b px + 1); b px", "8\n"},
        {"b := Body clone; b cpos setX(6); b posCopy setX(6); b px", "0\n"},
        {"b := Body clone; b posRef setX(2); b px", "2\n"},
        {"b := Body clone; b pos setX(3); list(b fresh x, b handOver x, b px)", "list(4, 5, 3)\n"},
    });
    // A part keeps its owner alive after the owner's object is gone.
    vm.eval("Collector collect");
    // Taken after a collection, so garbage left by the scripts above does not count and later
    // differences come from the lines below alone.
    const int before = Live::count;
    // The Body has no name; p refers to its Point, and that must keep the whole Body alive through
    // the collection.
    vm.eval("p := Body clone pos; Collector collect; p setX(9)");
    EXPECT_EQ(9, vm.eval<double>("p x"));
    EXPECT_EQ(before + 2, Live::count) << "the owner Body and its Point";
    vm.eval("p = nil; Collector collect");
    // Letting go of the part also releases the owner it kept, both counts together.
    EXPECT_EQ(before, Live::count);
    expectAllReleased();
}

// Moving out leaves the object without an instance, so a later `q x` fails like an unmade
// prototype. A part, or an instance C++ also holds, is refused. The Tile gives 2 * 2 + 1 = 5, so
// it crosses as a Tile.
TEST_F(Classes, UniquePointersTakeTheInstanceFromAnObjectHoldingItAlone) {
    expectLines({
        {"q := Point clone setX(4); list(sink(q), sink(nil))", "list(4, -1)\n"},
        {"q x", "Point has no instance: make one with with(...)\n"},
        {"sink(Point clone)", "0\n"},
        {"sink(Body clone pos)",
         "argument 0 to method 'sink': the Point is held by more than its object (a clone, C++ or its owner): it cannot "
         "move to C++\n"},
        {"r := Point clone; keepPoint(r); sink(r)",
         "argument 0 to method 'sink': the Point is held by more than its object (a clone, C++ or its owner): it cannot "
         "move to C++\n"},
        {"sink(Square with(1))", "argument 0 to method 'sink' must be a Point, not a 'Square'\n"},
        // a derived object, deleted through the base's virtual destructor
        {"t := Tile with(2); list(sinkSquare(t), sinkSquare(Square with(2)))", "list(5, 4)\n"},
        {"t area", "Tile has no instance: make one with with(...)\n"},
    });
    expectAllReleased();
}

TEST_F(Classes, AnInstanceLentByReferenceIsDeletedOnceHandedOver) {
    // C++ lends the instance, then hands it over while the lent object lives
    loosePoint = new Point{5, {}};
    // exchange clears the global as ownership passes on, so the instance has one owner. Writing 6
    // through `owned` and reading it from `lent` shows that both objects refer to it.
    vm.def("handOverLoose", [] { return std::unique_ptr<Point>(std::exchange(loosePoint, nullptr)); });
    expectLines({
        {"lent := Body clone loose; owned := handOverLoose; owned setX(6); lent x", "6\n"},
    });
    // Drops both objects: a count left at 1 would mean a leak, one below zero a second deletion.
    vm.eval("lent = nil; owned = nil; Collector collect");
    expectAllReleased();
}

} // namespace
