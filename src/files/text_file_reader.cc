#include "files/text_file_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "frame/host_services.h"
#include "frame/paths.h"
#include "platform/platform.h"

namespace lobbystore {
namespace {

// Bytes before the text: the byte-order mark.
constexpr uint32_t kMarkSize = 2;
// The zero character after the text.
constexpr uint32_t kTerminatorSize = 2;
// The buffer holds the file and the terminator in a 32-bit size, so a file
// of this many bytes or more is not loaded.
constexpr uint64_t kTooLargeFile = uint64_t{0xFFFFFFFF} - kTerminatorSize + 1;

constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kLineFeed = 10;

bool EndsLine(char16_t c) {
  return c == 0 || c == kCarriageReturn || c == kLineFeed;
}

// Whether any of the four 16-bit lanes of word is below 14, the only
// values that can end a line (0, LF, CR): one test for four characters.
bool AnyBelowFourteen(uint64_t word) {
  constexpr uint64_t kOnes = 0x0001000100010001u;
  constexpr uint64_t kHighBits = 0x8000800080008000u;
  return ((word - kOnes * 14) & ~word & kHighBits) != 0;
}

// The number of whole characters from at before the first one that ends a
// line, or count when none of the count characters does.
uint32_t LineLength(const uint8_t* at, uint32_t count) {
  uint32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= count; i += 4) {
      uint64_t word;
      std::memcpy(&word, at + 2 * size_t{i}, sizeof(word));
      if (AnyBelowFourteen(word)) break;
    }
  }
  for (; i < count; ++i) {
    const uint8_t* unit = at + 2 * size_t{i};
    if (EndsLine(static_cast<char16_t>(unit[0] | (unit[1] << 8)))) {
      break;
    }
  }
  return i;
}

}  // namespace

TextFileReader::TextFileReader() {}

TextFileReader::~TextFileReader() { Close(); }

int32_t LS_CALL TextFileReader::Open(const char16_t* path) {
  char16_t full[kPathCapacity] = {};
  if (!ResolveDataPath(path, full, kPathCapacity)) return 0;
  platform::File file = platform::File::Open(
      full, platform::Access::kRead, platform::Share::kNone,
      platform::Disposition::kOpenExisting);
  // A file that did not open leaves the earlier load as it was.
  if (!file.IsOpen()) return 0;

  uint64_t length = 0;
  if (!file.Size(&length)) length = ~uint64_t{0};
  const uint32_t size =
      length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
  fileSize_ = size;
  remaining_ = size;

  // The file opened, so the earlier load goes whatever follows. An empty
  // file is not loaded; one too large for a 32-bit block size is refused
  // rather than given a wrapped, too small block.
  Close();
  if (length == 0 || length >= kTooLargeFile) return 0;
  const uint32_t blockSize = size + kTerminatorSize;
  auto* block = static_cast<uint8_t*>(AllocateBlock(this, blockSize));
  if (block == nullptr) return 0;
  buffer_ = block;
  bufferSize_ = blockSize;
  cursor_ = kMarkSize;

  uint32_t got = 0;
  const bool read = file.Read(buffer_, size, &got);
  fileSize_ = got > size ? size : got;
  // What the read did not fill, the terminator among it, reads as zeros. A
  // read that came short never passes for the whole file.
  std::memset(buffer_ + fileSize_, 0, blockSize - fileSize_);
  return read && got == size ? 1 : 0;
}

void LS_CALL TextFileReader::Close() {
  if (buffer_ != nullptr) FreeBlock(buffer_);
  buffer_ = nullptr;
  bufferSize_ = 0;
  cursor_ = 0;
}

int32_t LS_CALL TextFileReader::ReadBytes(uint8_t* dest, uint32_t count,
                                          uint32_t* delivered) {
  if (buffer_ == nullptr || remaining_ == 0) return 0;
  if (dest == nullptr || delivered == nullptr) return 0;
  // ReadLine moves the cursor without counting down remaining; what is left
  // to hand out never reaches past the end of the buffer.
  const uint32_t toEnd = cursor_ < bufferSize_ ? bufferSize_ - cursor_ : 0;
  if (remaining_ > toEnd) remaining_ = toEnd;
  if (remaining_ == 0) return 0;

  if (remaining_ >= count) {
    if (count > 0) std::memcpy(dest, buffer_ + cursor_, count);
    *delivered = count;
    cursor_ += count;
    remaining_ -= count;
    return 1;
  }
  std::memcpy(dest, buffer_ + cursor_, remaining_);
  *delivered = remaining_;
  remaining_ = 0;
  return 1;
}

int32_t LS_CALL TextFileReader::ReadLine(char16_t* dest, int32_t capacity,
                                         int32_t* length) {
  if (buffer_ == nullptr || dest == nullptr || length == nullptr) return 0;
  if (CharAt(cursor_) == 0) return 0;
  // Whole characters up to the end of the buffer; the zero character
  // after the text ends the scan before that.
  const uint32_t available = (bufferSize_ - cursor_) / 2;
  const uint32_t end = cursor_ + 2 * LineLength(buffer_ + cursor_, available);
  const int64_t lineLength = (end - cursor_) / 2;
  if (lineLength >= capacity) return 0;
  if (lineLength > 0) {
    std::memcpy(dest, buffer_ + cursor_, static_cast<size_t>(lineLength) * 2);
    dest[lineLength] = 0;
  }
  *length = static_cast<int32_t>(lineLength);
  cursor_ = end;
  for (char16_t c = CharAt(cursor_); c == kCarriageReturn || c == kLineFeed;
       c = CharAt(cursor_)) {
    cursor_ += 2;
  }
  return 1;
}

uint32_t LS_CALL TextFileReader::GetSize() { return fileSize_; }

char16_t TextFileReader::CharAt(uint32_t at) const {
  if (buffer_ == nullptr || at >= bufferSize_ || bufferSize_ - at < 2) return 0;
  return static_cast<char16_t>(buffer_[at] | (buffer_[at + 1] << 8));
}

}  // namespace lobbystore
