// Taking a fuzz target's input apart: its choices come from the end
// (FuzzedDataProvider's integers and flags), its file from the front.
#ifndef LOBBYSTORE_FUZZ_FUZZ_INPUT_H_
#define LOBBYSTORE_FUZZ_FUZZ_INPUT_H_

#include <cstdint>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

namespace fuzz {

// The rest of the input, never at a null pointer: an empty file still lies
// somewhere, as a caller's buffer does.
inline std::vector<uint8_t> TakeRest(FuzzedDataProvider& input) {
  std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  bytes.reserve(1);
  return bytes;
}

}  // namespace fuzz

#endif  // LOBBYSTORE_FUZZ_FUZZ_INPUT_H_
