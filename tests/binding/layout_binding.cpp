// The binding's declarations of the same records.
#include "iotype.hpp"
#include "layout_members.hpp"

const LayoutRow bindingLayout[] = {LAYOUT_RECORDS(LAYOUT_RECORD_ROW, LAYOUT_MEMBER_ROW)};
const std::size_t bindingLayoutSize = sizeof(bindingLayout) / sizeof(bindingLayout[0]);

// Records the VM's header does not carry: their layout is fixed by the C rules.
static_assert(sizeof(iotype::timezone) == 8 && offsetof(iotype::timezone, tz_dsttime) == 4);
static_assert(sizeof(iotype::vec2f) == 8 && offsetof(iotype::vec2f, y) == 4);
static_assert(sizeof(iotype::vec3f) == 12 && offsetof(iotype::vec3f, z) == 8);
static_assert(sizeof(iotype::MainArgs) == 2 * sizeof(void *));
