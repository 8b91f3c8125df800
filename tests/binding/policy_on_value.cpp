// Compiled by a test, not built: a return policy on a method whose result is
// a value must fail the build (POLICY_OK: the policy on a reference result
// compiles).
#include "iowrap.hpp"

struct Point {
    double x = 0;
};
struct Body {
    Point p;
    Point &pos() { return p; }
    Point copy() const { return p; }
};
template <>
struct iowrap::Binding<Point> : iowrap::Class<"Point", iowrap::Property<"x", &Point::x>> {};
template <>
struct iowrap::Binding<Body> : iowrap::Class<"Body",
#ifdef POLICY_OK
                                             iowrap::Method<"pos", &Body::pos, iowrap::Return::copy>
#else
                                             iowrap::Method<"pos", &Body::copy, iowrap::Return::copy>
#endif
                                             > {};

void install(IoState *state) { iowrap::IoDStruct<Body>::registerProto(state); }
