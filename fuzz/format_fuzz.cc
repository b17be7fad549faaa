// Arbitrary format texts and arguments through the bounded formatter, each
// result compared with the same format into room enough: a cut result is
// its prefix, and nothing is written past the room given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/text.h"

namespace {

constexpr char16_t kUntouched = 0x5A5A;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int count = data[0] % 64;
  std::vector<char16_t> format((size - 1) / 2 + 1, 0);
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    format[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  }
  const lobbystore::FormatArg args[] = {u"text", -5, 7u, format.data()};

  const int full = lobbystore::FormatText(nullptr, 0, format.data(), args, 4);
  Check(full >= 0);
  std::vector<char16_t> whole(full + 1, kUntouched);
  Check(lobbystore::FormatText(whole.data(), full + 1, format.data(), args,
                               4) == full);
  Check(whole[full] == 0);

  std::vector<char16_t> out(count + 1, kUntouched);
  Check(lobbystore::FormatText(out.data(), count, format.data(), args, 4) ==
        full);
  Check(out[count] == kUntouched);
  const int kept = full < count ? full : count;
  Check(std::u16string(out.data(), kept) == std::u16string(whole.data(), kept));
  if (full < count) Check(out[full] == 0);

  if (count > 0) {
    std::vector<char16_t> bounded(count + 1, kUntouched);
    const int32_t fitted = lobbystore::SmartStringFormat(
        nullptr, bounded.data(), count, 1, format.data(), u"x", 1, 2u);
    Check(bounded[count] == kUntouched);
    Check(std::char_traits<char16_t>::length(bounded.data()) <
          static_cast<size_t>(count));
    (void)fitted;
  }
  return 0;
}
