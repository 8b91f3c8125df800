// Compiled by a test, not built: binding a field with an empty name must not
// compile (FIELD_NAME_OK gives the control case that must).
#include "iowrap.hpp"

struct Named {
    int x = 0;
};

#ifdef FIELD_NAME_OK
template <> struct iowrap::Binding<Named> : Record<"Named", Field<"x", &Named::x>> {};
#else
template <> struct iowrap::Binding<Named> : Record<"Named", Field<"", &Named::x>> {};
#endif

IoObject *(*useProto)(void *) = &iowrap::IoDStruct<Named>::proto;
