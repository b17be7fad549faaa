#include "platform/utf.h"

#include <cstring>

namespace lobbystore::platform::utf {

size_t PutUtf8(uint32_t code, char (&out)[4]) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  size_t length = 4;
  if (code < 0x800) {
    length = 2;
    out[0] = static_cast<char>(0xC0 | (code >> 6));
  } else if (code < 0x10000) {
    length = 3;
    out[0] = static_cast<char>(0xE0 | (code >> 12));
  } else {
    out[0] = static_cast<char>(0xF0 | (code >> 18));
  }
  for (size_t k = 1; k < length; ++k) {
    const size_t shift = 6 * (length - 1 - k);
    out[k] = static_cast<char>(0x80 | ((code >> shift) & 0x3F));
  }
  return length;
}

void AppendUtf8(uint32_t code, std::string* out) {
  char bytes[4];
  out->append(bytes, PutUtf8(code, bytes));
}

namespace {

// A unit read as bytes: the sanitizer builds check the alignment of every
// typed load, and each call that names a file converts its path.
char16_t UnitAt(const char16_t* text, size_t i) {
  char16_t unit;
  std::memcpy(&unit, text + i, sizeof(unit));
  return unit;
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

bool EncodeUtf8Strict(const char16_t* text, std::string* out) {
  size_t units = 0;
  while (UnitAt(text, units) != 0) ++units;
  // Written in place, into room for the longest encoding: every call that
  // names a file converts its path, so the common ASCII unit costs one test
  // (the loop ends at the terminator, not at a count).
  out->resize(units * 3);
  char* const start = out->data();
  char* at = start;
  bool whole = true;
  for (size_t i = 0;; ++i) {
    uint32_t code = UnitAt(text, i);
    if (code - 1u < 0x7Fu) {
      *at++ = static_cast<char>(code);
      continue;
    }
    if (code == 0) break;
    if (IsHighSurrogate(code)) {
      const uint32_t low = UnitAt(text, i + 1);
      if (!IsLowSurrogate(low)) {
        whole = false;
        break;
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (IsLowSurrogate(code)) {
      whole = false;
      break;
    }
    char bytes[4];
    const size_t length = PutUtf8(code, bytes);
    std::memcpy(at, bytes, length);
    at += length;
  }
  out->resize(static_cast<size_t>(at - start));
  return whole;
}

size_t Utf8LenientSize(std::u16string_view text) {
  size_t size = 0;
  for (size_t i = 0; i < text.size();) {
    const uint32_t code = NextCodePoint(text, &i);
    size += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }
  return size;
}

std::string EncodeUtf8Lossless(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();)
    AppendUtf8(NextCodePoint(text, &i), &out);
  return out;
}

namespace {

// Lead bytes of two-, three- and four-byte UTF-8 sequences; the others
// (continuation bytes, C0, C1 and F5 up) lead nothing.
constexpr uint8_t kFirstTwoByteLead = 0xC2;
constexpr uint8_t kFirstThreeByteLead = 0xE0;
constexpr uint8_t kFirstFourByteLead = 0xF0;
constexpr uint8_t kLastFourByteLead = 0xF4;

// The code point bits of a lead byte, by the continuation bytes after it.
constexpr uint8_t kLeadBits[4] = {0x7F, 0x1F, 0x0F, 0x07};

// Once the first continuation byte is in, the bits so far already show a
// value past U+10FFFF, an overlong form or a surrogate.
constexpr uint32_t kFourByteHeadMin = 0x10;    // U+10000 >> 12
constexpr uint32_t kFourByteHeadEnd = 0x110;   // U+110000 >> 12
constexpr uint32_t kThreeByteHeadMin = 0x20;   // U+0800 >> 6
constexpr uint32_t kSurrogateHeadMin = 0x360;  // U+D800 >> 6
constexpr uint32_t kSurrogateHeadEnd = 0x380;  // U+E000 >> 6

size_t ContinuationCount(uint8_t lead) {
  if (lead < kFirstTwoByteLead) return 0;
  if (lead < kFirstThreeByteLead) return 1;
  if (lead < kFirstFourByteLead) return 2;
  if (lead <= kLastFourByteLead) return 3;
  return 0;
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Whether the bits so far, with `remaining` continuation bytes still to
// come (this one included), can still make a valid code point.
bool CanStillBeValid(uint32_t code, size_t remaining) {
  if (remaining == 3) {
    return code >= kFourByteHeadMin && code < kFourByteHeadEnd;
  }
  if (remaining == 2) {
    return code >= kThreeByteHeadMin &&
           (code < kSurrogateHeadMin || code >= kSurrogateHeadEnd);
  }
  return true;
}

// The sequence whose continuation bytes start at bytes[*i]; *i moves past
// each byte taken, up to the first that does not fit.
bool DecodeSequence(const uint8_t* bytes, size_t* i, uint8_t lead,
                    size_t continuations, uint32_t* code) {
  if (continuations == 0) return false;
  *code = lead & kLeadBits[continuations];
  for (size_t remaining = continuations; remaining > 0; --remaining) {
    if (!IsContinuation(bytes[*i])) return false;
    *code = (*code << 6) | (bytes[*i] & 0x3F);
    ++*i;
    if (!CanStillBeValid(*code, remaining)) return false;
  }
  return true;
}

void PutUnits(uint32_t code, std::u16string* out) {
  if (code <= 0xFFFF) {
    out->push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
  }
}

enum class Step { kDone, kBad, kCutOff };

// One character from bytes[*i]; *i moves past the bytes it took.
Step DecodeOne(const uint8_t* bytes, size_t size, size_t* i,
               std::u16string* out) {
  const uint8_t lead = bytes[(*i)++];
  if (lead < 0x80) {
    out->push_back(lead);
    return Step::kDone;
  }
  const size_t continuations = ContinuationCount(lead);
  if (*i + continuations > size) return Step::kCutOff;
  uint32_t code = 0;
  if (!DecodeSequence(bytes, i, lead, continuations, &code)) return Step::kBad;
  PutUnits(code, out);
  return Step::kDone;
}

const uint8_t* BytesOf(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

}  // namespace

bool DecodeUtf8Strict(std::string_view text, std::u16string* out) {
  out->clear();
  const uint8_t* bytes = BytesOf(text);
  size_t i = 0;
  while (i < text.size()) {
    if (DecodeOne(bytes, text.size(), &i, out) != Step::kDone) return false;
  }
  return true;
}

std::u16string DecodeUtf8Lenient(std::string_view text) {
  // Never more units than bytes.
  std::u16string out;
  out.reserve(text.size());
  const uint8_t* bytes = BytesOf(text);
  size_t i = 0;
  while (i < text.size()) {
    const Step step = DecodeOne(bytes, text.size(), &i, &out);
    if (step != Step::kDone) out.push_back(kReplacement);
    if (step == Step::kCutOff) break;
  }
  return out;
}

}  // namespace lobbystore::platform::utf
