// Arbitrary format texts and arguments through the bounded formatter, each
// result compared with the same format into room enough: a cut result is
// its prefix, and nothing is written past the room given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/text.h"
#include "fuzz_input.h"

namespace {

constexpr char16_t kUntouched = 0x5A5A;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // The room of the bounded results.
  const int count = input.ConsumeIntegralInRange(0, 63);
  std::u16string format = fuzz::TakeUtf16Rest(input);
  const lobbystore::FormatArg args[] = {u"text", -5, 7u, format.c_str()};

  const int full = lobbystore::FormatText(nullptr, 0, format.c_str(), args, 4);
  Check(full >= 0);
  std::vector<char16_t> whole(full + 1, kUntouched);
  Check(lobbystore::FormatText(whole.data(), full + 1, format.c_str(), args,
                               4) == full);
  Check(whole[full] == 0);

  std::vector<char16_t> out(count + 1, kUntouched);
  Check(lobbystore::FormatText(out.data(), count, format.c_str(), args, 4) ==
        full);
  Check(out[count] == kUntouched);
  const int kept = full < count ? full : count;
  Check(std::u16string(out.data(), kept) == std::u16string(whole.data(), kept));
  if (full < count) Check(out[full] == 0);

  if (count > 0) {
    std::vector<char16_t> bounded(count + 1, kUntouched);
    const int32_t fitted = lobbystore::SmartStringFormat(
        nullptr, bounded.data(), count, 1, format.c_str(), u"x", 1, 2u);
    Check(bounded[count] == kUntouched);
    Check(std::char_traits<char16_t>::length(bounded.data()) <
          static_cast<size_t>(count));
    (void)fitted;
  }
  return 0;
}
