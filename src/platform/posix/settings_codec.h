// How a settings file's bytes spell its text: code page 1252, UTF-8 or
// UTF-16 in either byte order, told apart by the file's first bytes as the
// Windows private-profile functions tell them. Internal to the settings
// engine and its tests.
#ifndef LOBBYSTORE_PLATFORM_POSIX_SETTINGS_CODEC_H_
#define LOBBYSTORE_PLATFORM_POSIX_SETTINGS_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lobbystore::platform::settings {

enum class Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

// The text of a file's bytes, and the encoding its first bytes name.
std::u16string DecodeText(const uint8_t* bytes, size_t size,
                          Encoding* encoding);

// The byte-order mark a file in that encoding begins with (none for 8-bit).
void AppendMark(Encoding encoding, std::vector<uint8_t>* out);

// Whether bytes begin as a byte-order mark does.
bool StartsWithMark(const uint8_t* bytes, size_t size);

// Appends text in the encoding: a character the code page cannot spell as
// '?', a lone surrogate in UTF-8 as U+FFFD.
void AppendText(const std::u16string& text, Encoding encoding,
                std::vector<uint8_t>* out);

// The bytes AppendText makes of text.
size_t EncodedSize(const std::u16string& text, Encoding encoding);

// The bytes of one character of a line's punctuation ('[', '=', CR, LF).
size_t PunctuationSize(Encoding encoding);

// The character a reader finds where an 8-bit file spells c.
char16_t ThroughCodePage(char16_t c);

}  // namespace lobbystore::platform::settings

#endif  // LOBBYSTORE_PLATFORM_POSIX_SETTINGS_CODEC_H_
