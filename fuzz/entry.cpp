// The libFuzzer entry point of one target, chosen at build time by
// QUIVELA_FUZZ_TARGET (a function of fuzz/targets.h).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::QUIVELA_FUZZ_TARGET(data, size);
}
