// Parses each input; what parses must print as code that parses again. (Not
// to the same code: parentheses right after an operator group, so printed
// operators gain a group at each round, as in Io.)
#include "fuzz_vm.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static IoState *s = fuzz::newState();
    IoObject *lobby = IoState_lobby(s);
    IoObject_setSlot_to_(lobby, IoState_symbolWithCString_(s, "fuzzSource"), IoSeq_newWithData_length_(s, data, size));
    IoObject *code = fuzz::run(s, "fuzzCode := Message fromString(fuzzSource) code");
    if (IoState_lastException(s)) return 0;
    fuzz::run(s, "Message fromString(fuzzCode) code");
    if (IoState_lastException(s)) {
        std::fprintf(stderr, "printed code does not parse:\n%s\n", IoSeq_asCString(code));
        std::abort();
    }
    return 0;
}
