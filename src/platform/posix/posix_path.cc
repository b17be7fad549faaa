// Path mapping for the POSIX backend. The library spells one folder both
// "config\Dynamic" and "Config\Dynamic"; on a case-sensitive file system
// both must still reach the folder that exists, so every existing component
// is looked up without regard to ASCII case.
#include "platform/posix/posix_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/ascii.h"
#include "platform/posix/system_calls.h"

namespace lobbystore::platform::posix {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Looks in folder for an entry that matches name without regard to ASCII
// case. Of several such entries the one first in byte order wins, so that
// the choice does not depend on the order of the folder.
bool FindFolded(const std::string& folder, const std::string& name,
                std::string* found) {
  DIR* dir = sys::Opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (dirent* entry = sys::Readdir(dir)) {
    if (!ascii::EqualFolded(entry->d_name, std::strlen(entry->d_name),
                            name.data(), name.size())) {
      continue;
    }
    if (!any || std::strcmp(entry->d_name, found->c_str()) < 0) {
      *found = entry->d_name;
      any = true;
    }
  }
  sys::Closedir(dir);
  return any;
}

}  // namespace

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

bool Utf16ToUtf8(const char16_t* text, std::string* out) {
  out->clear();
  for (size_t i = 0; text[i] != 0; ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF) {
      uint32_t low = text[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) {
        errno = EINVAL;
        return false;
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      errno = EINVAL;
      return false;
    }
    AppendUtf8(code, out);
  }
  return true;
}

bool Utf8ToUtf16(const char* text, size_t length, std::u16string* out) {
  out->clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    uint32_t lead = bytes[i];
    size_t extra = 0;
    uint32_t code = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
      minimum = 0x10000;
    } else {
      errno = EILSEQ;
      return false;
    }
    if (length - i <= extra) {
      errno = EILSEQ;
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      uint32_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) {
        errno = EILSEQ;
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      errno = EILSEQ;
      return false;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  return true;
}

bool MapPath(const char16_t* path, std::string* out) {
  std::string text;
  if (path == nullptr || !Utf16ToUtf8(path, &text)) {
    errno = EINVAL;
    return false;
  }
  bool absolute = !text.empty() && text[0] == '/';
  std::string result = absolute ? "/" : "";
  bool anyComponent = false;
  // Below a missing component nothing can exist, so no more lookups.
  bool missing = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > i) {
      std::string component = text.substr(i, end - i);
      std::string folder = result;
      if (!result.empty() && result.back() != '/') result.push_back('/');
      size_t start = result.size();
      result += component;
      struct stat info;
      if (!missing && sys::Lstat(result.c_str(), &info) != 0) {
        std::string found;
        if (FindFolded(folder, component, &found)) {
          result.replace(start, std::string::npos, found);
        } else {
          missing = true;
        }
      }
      anyComponent = true;
    }
    i = end + 1;
  }
  if (!anyComponent && !absolute) {
    errno = ENOENT;
    return false;
  }
  *out = std::move(result);
  return true;
}

bool LastComponent(const char16_t* path, std::string* out) {
  std::string text;
  if (path == nullptr || !Utf16ToUtf8(path, &text)) {
    errno = EINVAL;
    return false;
  }
  size_t end = text.size();
  while (end > 0 && IsSeparator(text[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !IsSeparator(text[start - 1])) --start;
  *out = text.substr(start, end - start);
  return true;
}

}  // namespace lobbystore::platform::posix
