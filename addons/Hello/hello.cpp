/*
 * Defines greet on the addon's context: given "Io" it answers "hi Io".
 */
#include "iowrap.hpp"
extern "C" __attribute__((visibility("default"))) void IoHelloInit(IoObject *context) {
    iowrap::def(context, "greet", [](const std::string &n) { return "hi " + n; });
}
