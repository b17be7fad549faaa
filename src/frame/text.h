// UTF-16 text helpers and the bounded formatter behind every log line, path
// and settings value the library builds.
#ifndef LOBBYSTORE_FRAME_TEXT_H_
#define LOBBYSTORE_FRAME_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace lobbystore {

class LogSwitch;

// Capacity of every full path buffer: 259 characters and the terminator.
constexpr int kPathCapacity = 260;

size_t TextLength(const char16_t* text);
// First / last occurrence of c in text, or null.
const char16_t* FindChar(const char16_t* text, char16_t c);
const char16_t* FindLastChar(const char16_t* text, char16_t c);
// 0 when equal, as wcscmp.
int CompareText(const char16_t* a, const char16_t* b);

// One argument of a format text: %s takes a UTF-16 text, %d a signed and %u
// an unsigned 32-bit integer. Any integer converts; it is taken as its low
// 32 bits, as a C varargs call would pass it.
class FormatArg {
 public:
  FormatArg(const char16_t* text) : text_(text), isText_(true) {}  // NOLINT
  FormatArg(char16_t* text) : text_(text), isText_(true) {}        // NOLINT
  template <
      typename T,
      typename = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
  FormatArg(T value)  // NOLINT
      : bits_(static_cast<uint32_t>(value)) {}
  // Pointers that are logged as numbers (buffer addresses).
  FormatArg(const void* pointer)  // NOLINT
      : bits_(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer))) {}

  bool is_text() const { return isText_; }
  const char16_t* text() const { return text_; }
  uint32_t bits() const { return bits_; }

 private:
  const char16_t* text_ = nullptr;
  uint32_t bits_ = 0;
  bool isText_ = false;
};

// Formats into out with room for count characters, with the meaning of the
// platform's _vsnwprintf: a result shorter than count is terminated; a result
// of count characters or more fills all count places, unterminated. Returns
// the full length of the result, whatever was cut. A text argument given to
// %d or %u counts as 0, an integer given to %s as "(null)"; a missing
// argument as an empty text or 0.
int FormatText(char16_t* out, int count, const char16_t* format,
               const FormatArg* args, int argCount);

// Bounded formatting into buf, which has room for count characters. A
// result that does not fit in count - 1 characters is cut and terminated;
// without allowTruncation that is a failure, logged through owner's switch
// at the failure level. False also for a null buf or format, or no room.
bool SmartStringFormat(const LogSwitch* owner, char16_t* buf, int32_t count,
                       bool allowTruncation, const char16_t* format,
                       std::initializer_list<FormatArg> args);

template <typename... Args>
bool SmartStringFormat(const LogSwitch* owner, char16_t* buf, int32_t count,
                       bool allowTruncation, const char16_t* format,
                       const Args&... args) {
  return SmartStringFormat(owner, buf, count, allowTruncation, format,
                           {FormatArg(args)...});
}

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_TEXT_H_
