// Arbitrary files through TextFileReader with arbitrary call sequences.
// Input: the file's length and then one operation per 3 bytes (kind,
// count, capacity) from the end (fuzz_input.h), the file's bytes from the
// front.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "lobbystore/interfaces.h"
#include "memory_host.h"

namespace {

// The input file, in memory.
const std::string& FilePath() {
  static const std::string path = [] {
    fuzz::UseMemoryHost();
    return fuzz::GamePath("input.txt");
  }();
  return path;
}

std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::vector<uint8_t> file =
      fuzz::TakeBytes(input, input.ConsumeIntegral<uint8_t>());
  if (!fuzz::memory_fs::PutFile(FilePath(), file.data(), file.size())) {
    std::abort();
  }

  auto* reader = static_cast<lobbystore::ITextFileReader*>(
      CreateObject(lobbystore::kTextFileReaderId));
  if (reader == nullptr) return 0;
  const std::u16string path = Wide(FilePath());
  reader->Open(path.c_str());

  while (input.remaining_bytes() >= 3) {
    const int kind = input.ConsumeIntegralInRange(0, 5);
    const uint32_t count = input.ConsumeIntegral<uint8_t>();
    const int32_t capacity = input.ConsumeIntegral<int8_t>();
    switch (kind) {
      case 0: {
        // Exactly as large as asked for, so the sanitizer sees any overrun.
        std::vector<uint8_t> dest(count);
        uint32_t delivered = 0;
        if (reader->ReadBytes(dest.data(), count, &delivered) &&
            delivered > count) {
          std::abort();
        }
        break;
      }
      case 1: {
        std::vector<char16_t> dest(capacity > 0 ? capacity : 0);
        int32_t length = -1;
        if (reader->ReadLine(dest.data(), capacity, &length) &&
            (length < 0 || length >= capacity)) {
          std::abort();
        }
        break;
      }
      case 2:
        reader->GetSize();
        break;
      case 3:
        reader->Close();
        break;
      case 4:
        reader->Open(path.c_str());
        break;
      default: {
        uint32_t delivered = 0;
        uint8_t one = 0;
        reader->ReadBytes(&one, count % 2, &delivered);
        break;
      }
    }
  }
  reader->Release();
  return 0;
}
