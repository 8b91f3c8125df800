// Runs each input as a script in a fresh, sandboxed state.
#include "fuzz_vm.hpp"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string code(reinterpret_cast<const char *>(data), size);
    IoState *s = fuzz::newState();
    fuzz::sandbox(s);
    fuzz::Watchdog &dog = fuzz::Watchdog::instance(500);
    dog.start(s);
    fuzz::run(s, code);
    dog.stop();
    IoState_free(s);
    return 0;
}
