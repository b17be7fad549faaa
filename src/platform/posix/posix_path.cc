// Path mapping for the POSIX backend. The library spells one folder both
// "config\Dynamic" and "Config\Dynamic"; on a case-sensitive file system
// both must still reach the folder that exists, so every existing component
// is looked up without regard to ASCII case.
#include "platform/posix/posix_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/posix/system_calls.h"
#include "platform/utf.h"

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
  if (utf::EncodeUtf8Strict(text, out)) return true;
  errno = EINVAL;
  return false;
}

bool Utf8ToUtf16(const char* text, size_t length, std::u16string* out) {
  if (utf::DecodeUtf8Strict(std::string_view(text, length), out)) return true;
  errno = EILSEQ;
  return false;
}

namespace {

// The components of a path as spelled, joined by single slashes.
struct SpelledPath {
  std::string text;
  bool absolute = false;
  bool hasComponents = false;
  // Where each component ends in text; found only for a path that does not
  // exist as spelled.
  std::vector<size_t> ends;
};

// Compacted in place: the spelled text is never longer than the text, and
// each component moves only towards the front, past what is already read.
SpelledPath Spell(std::string utf8) {
  SpelledPath spelled;
  spelled.absolute = !utf8.empty() && utf8[0] == '/';
  // The text holds no zero unit, so the C library finds each separator.
  char* const text = utf8.data();
  const size_t size = utf8.size();
  size_t length = spelled.absolute ? 1 : 0;
  size_t i = 0;
  while (i < size) {
    const size_t part = std::strcspn(text + i, "/\\");
    if (part > 0) {
      if (length > 0 && text[length - 1] != '/') text[length++] = '/';
      std::memmove(text + length, text + i, part);
      length += part;
      spelled.hasComponents = true;
    }
    i += part + 1;
  }
  utf8.resize(length);
  spelled.text = std::move(utf8);
  return spelled;
}

void FindComponentEnds(SpelledPath* spelled) {
  const std::string& text = spelled->text;
  for (size_t at = spelled->absolute ? 1 : 0; at < text.size(); ++at) {
    if (text[at] == '/') spelled->ends.push_back(at);
  }
  spelled->ends.push_back(text.size());
}

bool Exists(const char* path) {
  struct stat info;
  return sys::Lstat(path, &info) == 0;
}

bool Exists(const std::string& path) { return Exists(path.c_str()); }

// How many leading components exist as spelled, for a path that does not
// exist as a whole. A path that exists has every prefix existing, so the
// search looks at the folder first (the folder of a new file) and halves
// the rest, so that a long path asks few times.
size_t SpelledPrefixThatExists(SpelledPath& spelled) {
  const size_t count = spelled.ends.size();
  // Prefixes are cut from the text by a terminator put in and taken out.
  const auto prefixExists = [&](size_t components) {
    char& cut = spelled.text[spelled.ends[components - 1]];
    const char kept = cut;
    cut = '\0';
    const bool exists = Exists(spelled.text.c_str());
    cut = kept;
    return exists;
  };
  if (count == 1) return 0;
  if (prefixExists(count - 1)) return count - 1;
  size_t found = 0;  // exists (none at all counts as existing)
  size_t absent = count - 1;
  while (absent - found > 1) {
    const size_t middle = found + (absent - found) / 2;
    if (prefixExists(middle)) {
      found = middle;
    } else {
      absent = middle;
    }
  }
  return found;
}

}  // namespace

bool MapPath(const char16_t* path, std::string* out) {
  std::string text;
  if (path == nullptr || !Utf16ToUtf8(path, &text)) {
    errno = EINVAL;
    return false;
  }
  SpelledPath spelled = Spell(std::move(text));
  if (!spelled.hasComponents) {
    if (!spelled.absolute) {
      errno = ENOENT;
      return false;
    }
    *out = std::move(spelled.text);
    return true;
  }
  // Most paths name what exists as spelled, which one look settles.
  if (Exists(spelled.text)) {
    *out = std::move(spelled.text);
    return true;
  }
  FindComponentEnds(&spelled);
  const size_t existing = SpelledPrefixThatExists(spelled);
  // From the first component missing as spelled, each is looked up
  // without regard to case; below one missing that way nothing exists.
  std::string result = existing > 0
                           ? spelled.text.substr(0, spelled.ends[existing - 1])
                           : (spelled.absolute ? "/" : "");
  for (size_t k = existing; k < spelled.ends.size(); ++k) {
    const size_t start =
        k == 0 ? (spelled.absolute ? 1 : 0) : spelled.ends[k - 1] + 1;
    const size_t folderLength = result.size();
    if (!result.empty() && result.back() != '/') result.push_back('/');
    const size_t at = result.size();
    const std::string component =
        spelled.text.substr(start, spelled.ends[k] - start);
    result += component;
    // The first one is known missing as spelled; the later ones are looked
    // at below the folder as found.
    if (k > existing && Exists(result)) continue;
    std::string found;
    if (!FindFolded(result.substr(0, folderLength), component, &found)) {
      // Nothing exists below it: the rest stands as written.
      result.append(spelled.text, spelled.ends[k], std::string::npos);
      break;
    }
    result.replace(at, std::string::npos, found);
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
