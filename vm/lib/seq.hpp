// Helpers shared by the Sequence files (sequence.cpp, unicode.cpp, vector.cpp).
#pragma once

#include "native.hpp"

namespace iovm {

// Sequence methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::sequence>;

void initUnicode(Vm *vm);
void initVector(Vm *vm);

}  // namespace iovm
