// Parses each input; what parses must print as code that parses back to the
// same code.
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
    IoObject *same = fuzz::run(s, "Message fromString(fuzzCode) code == fuzzCode");
    if (IoState_lastException(s) || same != s->ioTrue) {
        std::fprintf(stderr, "printed code does not parse back to itself:\n%s\n", IoSeq_asCString(code));
        std::abort();
    }
    return 0;
}
