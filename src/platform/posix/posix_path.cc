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
#include <vector>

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

namespace {

// The components of a path as spelled, joined by single slashes.
struct SpelledPath {
  std::string text;
  // Where each component ends in text.
  std::vector<size_t> ends;
  bool absolute = false;
};

SpelledPath Spell(const std::string& utf8) {
  SpelledPath spelled;
  spelled.absolute = !utf8.empty() && utf8[0] == '/';
  if (spelled.absolute) spelled.text = "/";
  size_t i = 0;
  while (i < utf8.size()) {
    size_t end = i;
    while (end < utf8.size() && !IsSeparator(utf8[end])) ++end;
    if (end > i) {
      if (!spelled.text.empty() && spelled.text.back() != '/') {
        spelled.text.push_back('/');
      }
      spelled.text.append(utf8, i, end - i);
      spelled.ends.push_back(spelled.text.size());
    }
    i = end + 1;
  }
  return spelled;
}

bool Exists(const std::string& path) {
  struct stat info;
  return sys::Lstat(path.c_str(), &info) == 0;
}

// How many leading components exist as spelled. A path that exists has
// every prefix existing, so the search runs from the whole path back and
// usually ends at once (the file itself, or its folder for a new file).
size_t SpelledPrefixThatExists(const SpelledPath& spelled) {
  for (size_t count = spelled.ends.size(); count > 0; --count) {
    if (Exists(spelled.text.substr(0, spelled.ends[count - 1]))) return count;
  }
  return 0;
}

}  // namespace

bool MapPath(const char16_t* path, std::string* out) {
  std::string text;
  if (path == nullptr || !Utf16ToUtf8(path, &text)) {
    errno = EINVAL;
    return false;
  }
  const SpelledPath spelled = Spell(text);
  if (spelled.ends.empty() && !spelled.absolute) {
    errno = ENOENT;
    return false;
  }
  const size_t existing = SpelledPrefixThatExists(spelled);
  if (existing == spelled.ends.size()) {
    *out = spelled.text;
    return true;
  }
  // From the first component missing as spelled, each is looked up
  // without regard to case; below one missing that way nothing exists.
  std::string result = existing > 0
                           ? spelled.text.substr(0, spelled.ends[existing - 1])
                           : (spelled.absolute ? "/" : "");
  bool missing = false;
  for (size_t k = existing; k < spelled.ends.size(); ++k) {
    const size_t start =
        k == 0 ? (spelled.absolute ? 1 : 0) : spelled.ends[k - 1] + 1;
    const std::string component =
        spelled.text.substr(start, spelled.ends[k] - start);
    const std::string folder = result;
    if (!result.empty() && result.back() != '/') result.push_back('/');
    const size_t at = result.size();
    result += component;
    // The first one is known missing as spelled; the later ones are looked
    // at below the folder as found.
    if (missing || (k > existing && Exists(result))) continue;
    std::string found;
    if (FindFolded(folder, component, &found)) {
      result.replace(at, std::string::npos, found);
    } else {
      missing = true;
    }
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
