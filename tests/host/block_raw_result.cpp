// A block taken as std::function<IoObject *()> fails the build, naming the
// handle to take instead; std::function<iowrap::Object()> builds.
#include "iowrap.hpp"

#ifdef OBJECT_RESULT
using Result = iowrap::Object;
#else
using Result = IoObject *;
#endif

std::function<Result()> asFunction(IoObject *block) { return iowrap::IoObjectTo<std::function<Result()>>(block); }
