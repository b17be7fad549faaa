// How the POSIX backend turns the library's UTF-16 paths into names the
// file system knows. Internal to src/platform and its tests.
#ifndef LOBBYSTORE_PLATFORM_POSIX_POSIX_PATH_H_
#define LOBBYSTORE_PLATFORM_POSIX_POSIX_PATH_H_

#include <cstddef>
#include <string>

namespace lobbystore::platform::posix {

// The strict conversions of platform/utf.h, with errno set as the system
// calls set it. UTF-16 to UTF-8: false (errno EINVAL) on a lone surrogate,
// which no file name of ours can hold.
bool Utf16ToUtf8(const char16_t* text, std::string* out);
// UTF-8 to UTF-16: false (errno EILSEQ) on a malformed sequence.
bool Utf8ToUtf16(const char* text, size_t length, std::u16string* out);

// Maps a path: '\' and '/' both separate and repeated separators count as
// one; a leading '/' makes it absolute, anything else (drive letters and
// "\\server" included) is relative to the current folder. Each component
// that exists is used with the spelling on disk: the exact name when there
// is one, else a name that differs only in ASCII case. From the first
// missing component on, the rest stands as written. False (errno set) for an
// empty or undecodable path.
bool MapPath(const char16_t* path, std::string* out);

// The last component of a path as written, in UTF-8 (empty when none).
bool LastComponent(const char16_t* path, std::string* out);

}  // namespace lobbystore::platform::posix

#endif  // LOBBYSTORE_PLATFORM_POSIX_POSIX_PATH_H_
