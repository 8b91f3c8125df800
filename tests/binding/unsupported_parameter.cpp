// Compiled by a test, not built: a parameter type without a conversion must
// fail the build with an error that names it (PARAMETER_OK gives the control
// case that must compile).
#include "iowrap.hpp"

#include <set>

#ifdef PARAMETER_OK
using Parameter = std::vector<int>;
#else
using Parameter = std::multiset<int>;
#endif

void g(Parameter) {}

void install(IoObject *lobby) {
    iowrap::def(lobby, "f", [](const Parameter &) {});
    IoObject_addMethod_(lobby, iowrap::IOSYMBOL(iowrap::IoObject_state(lobby), "g"), iowrap::IoFunctionWrap<g>);
}
