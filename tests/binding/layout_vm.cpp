// The VM's own definitions of its records.
#include "iovm.h"
#include "layout_members.hpp"

const LayoutRow vmLayout[] = {LAYOUT_RECORDS(LAYOUT_RECORD_ROW, LAYOUT_MEMBER_ROW)};
const std::size_t vmLayoutSize = sizeof(vmLayout) / sizeof(vmLayout[0]);
