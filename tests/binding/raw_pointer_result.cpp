// Compiled by a test, not built: a free function answering a raw pointer to
// a bound class instance must fail the build, since nothing says who owns
// it (RESULT_OK: a unique_ptr result, which moves ownership, compiles).
#include "iowrap.hpp"

#include <memory>

struct Part {
    double x = 0;
};
template <>
struct iowrap::Binding<Part> : iowrap::Class<"Part", iowrap::Property<"x", &Part::x>> {};

void install(IoObject *lobby) {
#ifdef RESULT_OK
    iowrap::def(lobby, "make", [] { return std::make_unique<Part>(); });
#else
    iowrap::def(lobby, "make", [] { return new Part; });
#endif
}
