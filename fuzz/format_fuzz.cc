// Arbitrary format texts and arguments through the bounded formatter.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/paths.h"
#include "frame/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int count = data[0] % 64;
  std::vector<char16_t> format((size - 1) / 2 + 1, 0);
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    format[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  }
  const lobbystore::FormatArg args[] = {u"text", -5, 7u, format.data()};
  std::vector<char16_t> out(count + 1, 0);
  lobbystore::FormatText(out.data(), count, format.data(), args, 4);
  if (count > 0) {
    lobbystore::SmartStringFormat(nullptr, out.data(), count, 0, format.data(),
                                  u"x", 1, 2u);
  }
  lobbystore::IsValidFileName(format.data());
  char16_t path[lobbystore::kPathCapacity];
  lobbystore::CopyTextCount(path, lobbystore::kPathCapacity, format.data(),
                            static_cast<int32_t>(format.size() - 1) % 300);
  return 0;
}
