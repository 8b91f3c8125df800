// Compiled by a test, not built: an abstract class bound with a constructor
// but no trampoline must fail the build with an error that says how to make
// it (TRAMPOLINE_OK adds the trampoline, which compiles).
#include "iowrap.hpp"

#include <string>

struct Shape {
    explicit Shape(std::string name) : name(std::move(name)) {}
    virtual ~Shape() = default;
    virtual double area() const = 0;
    std::string name;
};
struct IoShape : iowrap::Overridable<Shape> {
    using Overridable::Overridable;
    double area() const override { IOWRAP_OVERRIDE_PURE(double, Shape, area); }
};

template <>
struct iowrap::Binding<Shape> : iowrap::Class<"Shape",
#ifdef TRAMPOLINE_OK
                                              iowrap::Trampoline<IoShape>,
#endif
                                              iowrap::Ctor<std::string>, iowrap::Method<"area", &Shape::area>> {};

void install(IoState *state) { iowrap::IoDStruct<Shape>::registerProto(state); }
