// Taking a fuzz target's input apart: its choices come from the end
// (FuzzedDataProvider's integers and flags), its file from the front.
#ifndef LOBBYSTORE_FUZZ_FUZZ_INPUT_H_
#define LOBBYSTORE_FUZZ_FUZZ_INPUT_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Up to length bytes of the input, or the rest of it, never at a null
// pointer: an empty file still lies somewhere, as a caller's buffer does.
inline std::vector<uint8_t> TakeBytes(FuzzedDataProvider& input,
                                      size_t length) {
  std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(length);
  bytes.reserve(1);
  return bytes;
}

inline std::vector<uint8_t> TakeRest(FuzzedDataProvider& input) {
  return TakeBytes(input, input.remaining_bytes());
}

// The rest of the input as UTF-16LE units, at most limit of them; an odd
// last byte is left out.
inline std::u16string TakeUtf16Rest(FuzzedDataProvider& input,
                                    size_t limit = SIZE_MAX) {
  const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size() && units.size() < limit; i += 2) {
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return units;
}

}  // namespace fuzz

#endif  // LOBBYSTORE_FUZZ_FUZZ_INPUT_H_
