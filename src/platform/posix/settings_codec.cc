#include "platform/posix/settings_codec.h"

#include <iterator>
#include <string_view>

#include "platform/utf.h"

namespace lobbystore::platform::settings {
namespace {

// Code page 1252 at 0x80-0x9F; the rest of the page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t DecodeCp1252(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;
}

// The highest character the page spells at 0x80-0x9F (the trade mark sign).
constexpr char16_t kLastCp1252High = 0x2122;

uint8_t EncodeCp1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  if (c > kLastCp1252High) return '?';
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == c) return static_cast<uint8_t>(0x80 + i);
  }
  return '?';
}

std::u16string DecodeCp1252Text(const uint8_t* bytes, size_t size) {
  std::u16string text(size, u'\0');
  char16_t* unit = text.data();
  for (size_t i = 0; i < size; ++i) unit[i] = DecodeCp1252(bytes[i]);
  return text;
}

// UTF-16 with the mark already skipped. An odd last byte counts as a
// character of its own, as the Windows reader takes it.
std::u16string DecodeUtf16(const uint8_t* bytes, size_t size, bool bigEndian) {
  std::u16string out((size + 1) / 2, u'\0');
  char16_t* unit = out.data();
  const size_t pairs = size / 2;
  for (size_t i = 0; i < pairs; ++i) {
    const uint8_t first = bytes[2 * i];
    const uint8_t second = bytes[2 * i + 1];
    unit[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second
                                              : first | (second << 8));
  }
  if (size % 2 != 0) unit[pairs] = bytes[size - 1];
  return out;
}

void AppendCp1252(const std::u16string& text, std::vector<uint8_t>* out) {
  const size_t at = out->size();
  out->resize(at + text.size());
  uint8_t* byte = out->data() + at;
  for (size_t i = 0; i < text.size(); ++i) byte[i] = EncodeCp1252(text[i]);
}

void AppendUtf16(const std::u16string& text, bool bigEndian,
                 std::vector<uint8_t>* out) {
  const size_t at = out->size();
  out->resize(at + 2 * text.size());
  uint8_t* byte = out->data() + at;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t low = static_cast<uint8_t>(text[i] & 0xFF);
    const uint8_t high = static_cast<uint8_t>(text[i] >> 8);
    byte[2 * i] = bigEndian ? high : low;
    byte[2 * i + 1] = bigEndian ? low : high;
  }
}

// The byte-order marks a settings file may begin with.
constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t kUtf16LeMark[] = {0xFF, 0xFE};
constexpr uint8_t kUtf16BeMark[] = {0xFE, 0xFF};

template <size_t N>
bool StartsWith(const uint8_t* bytes, size_t size, const uint8_t (&mark)[N]) {
  if (size < N) return false;
  for (size_t i = 0; i < N; ++i) {
    if (bytes[i] != mark[i]) return false;
  }
  return true;
}

}  // namespace

std::u16string DecodeText(const uint8_t* bytes, size_t size,
                          Encoding* encoding) {
  if (StartsWith(bytes, size, kUtf8Mark)) {
    *encoding = Encoding::kUtf8;
    return utf::DecodeUtf8Lenient(
        std::string_view(reinterpret_cast<const char*>(bytes) + 3, size - 3));
  }
  if (StartsWith(bytes, size, kUtf16LeMark)) {
    *encoding = Encoding::kUtf16Le;
    return DecodeUtf16(bytes + 2, size - 2, false);
  }
  if (StartsWith(bytes, size, kUtf16BeMark)) {
    *encoding = Encoding::kUtf16Be;
    return DecodeUtf16(bytes + 2, size - 2, true);
  }
  *encoding = Encoding::kAnsi;
  return DecodeCp1252Text(bytes, size);
}

void AppendMark(Encoding encoding, std::vector<uint8_t>* out) {
  switch (encoding) {
    case Encoding::kAnsi:
      break;
    case Encoding::kUtf8:
      out->insert(out->end(), std::begin(kUtf8Mark), std::end(kUtf8Mark));
      break;
    case Encoding::kUtf16Le:
      out->insert(out->end(), std::begin(kUtf16LeMark), std::end(kUtf16LeMark));
      break;
    case Encoding::kUtf16Be:
      out->insert(out->end(), std::begin(kUtf16BeMark), std::end(kUtf16BeMark));
      break;
  }
}

bool StartsWithMark(const uint8_t* bytes, size_t size) {
  return StartsWith(bytes, size, kUtf8Mark) ||
         StartsWith(bytes, size, kUtf16LeMark) ||
         StartsWith(bytes, size, kUtf16BeMark);
}

void AppendText(const std::u16string& text, Encoding encoding,
                std::vector<uint8_t>* out) {
  switch (encoding) {
    case Encoding::kAnsi:
      AppendCp1252(text, out);
      break;
    case Encoding::kUtf8:
      utf::AppendUtf8Lenient(text, out);
      break;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      AppendUtf16(text, encoding == Encoding::kUtf16Be, out);
      break;
  }
}

size_t EncodedSize(const std::u16string& text, Encoding encoding) {
  switch (encoding) {
    case Encoding::kAnsi:
      return text.size();
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      return 2 * text.size();
    case Encoding::kUtf8:
      break;
  }
  return utf::Utf8LenientSize(text);
}

size_t PunctuationSize(Encoding encoding) {
  return encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be ? 2
                                                                          : 1;
}

char16_t ThroughCodePage(char16_t c) { return DecodeCp1252(EncodeCp1252(c)); }

}  // namespace lobbystore::platform::settings
