// The library's one UTF-8 / UTF-16 codec. No system call, so that the
// tools and the Windows benchmarks build it as they are.
//
// Each direction comes strict, for names that must mean exactly one thing
// (a path), and lenient, for text that must always give something (a
// settings file, read as the Windows conversion reads it).
#ifndef LOBBYSTORE_PLATFORM_UTF_H_
#define LOBBYSTORE_PLATFORM_UTF_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lobbystore::platform::utf {

constexpr char16_t kReplacement = 0xFFFD;

inline bool IsSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit < 0xE000;
}

// Whether text[i] and text[i + 1] are a high and a low surrogate.
inline bool PairStartsAt(std::u16string_view text, size_t i) {
  return text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() &&
         text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
}

// The code point at text[*i], a pair taken whole; *i moves past it. A lone
// surrogate comes back as it stands.
inline uint32_t NextCodePoint(std::u16string_view text, size_t* i) {
  const uint32_t unit = text[*i];
  if (PairStartsAt(text, *i)) {
    const uint32_t low = text[*i + 1];
    *i += 2;
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  ++*i;
  return unit;
}

// Writes one code point (below 0x110000) as UTF-8; returns the bytes used.
size_t PutUtf8(uint32_t code, char (&out)[4]);

// Appends one code point (below 0x110000) as UTF-8.
void AppendUtf8(uint32_t code, std::string* out);

// UTF-16, up to its zero unit, to UTF-8. False on a lone surrogate, which
// no name can spell; out then holds what came before it.
bool EncodeUtf8Strict(const char16_t* text, std::string* out);

// UTF-16 to UTF-8 with each lone surrogate written as U+FFFD, as the
// Windows conversion writes it. Appended to out, a string or a byte vector.
template <typename Bytes>
void AppendUtf8Lenient(std::u16string_view text, Bytes* out) {
  for (size_t i = 0; i < text.size();) {
    uint32_t code = NextCodePoint(text, &i);
    if (IsSurrogate(code)) code = kReplacement;
    char bytes[4];
    const size_t length = PutUtf8(code, bytes);
    out->insert(out->end(), bytes, bytes + length);
  }
}

// The bytes AppendUtf8Lenient makes of text.
size_t Utf8LenientSize(std::u16string_view text);

// UTF-16 to UTF-8 with each lone surrogate written as the three bytes of
// its own value: nothing is lost, and the result is UTF-8 exactly when the
// text was whole UTF-16. For showing damaged text as it is.
std::string EncodeUtf8Lossless(std::u16string_view text);

// UTF-8 to UTF-16. False on any malformed sequence (a stray or missing
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF,
// a sequence cut off by the end); out then holds what came before it.
bool DecodeUtf8Strict(std::string_view text, std::u16string* out);

// UTF-8 to UTF-16 as the Windows conversion reads it: a bad sequence becomes
// one U+FFFD for the bytes read up to the point where it went wrong, and a
// sequence cut off by the end of the data swallows the rest. The result is
// sized once, so that no growth leaves part of the text in a block given up.
std::u16string DecodeUtf8Lenient(std::string_view text);

}  // namespace lobbystore::platform::utf

#endif  // LOBBYSTORE_PLATFORM_UTF_H_
