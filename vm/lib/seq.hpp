// Helpers shared by the Sequence files (sequence.cpp, unicode.cpp, vector.cpp).
#pragma once

#include "native.hpp"

namespace iovm {

void initUnicode(Vm *vm);
void initVector(Vm *vm);

}  // namespace iovm
