// What both targets share of the safe walk: which listed names this program
// refuses to touch, and the split of a relative path into its parts.
#include "safe_folder.h"

#include <sstream>

#include "file_kinds.h"

namespace storectl::safe {
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80                ? 0
                      : c >= 0xC2 && c < 0xE0 ? 1
                      : c >= 0xE0 && c < 0xF0 ? 2
                      : c >= 0xF0 && c < 0xF5 ? 3
                                              : -1;
    if (extra < 0) return false;
    uint32_t point = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size()) return false;
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (point < least[extra] || point > 0x10FFFF ||
        (point >= 0xD800 && point < 0xE000)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string NameProblem(const std::string& name) {
  // On POSIX the library's path layer takes '\' for a separator, so such a
  // name would reach another file than the one listed.
  if (name.find('\\') != std::string::npos) return "name holds a backslash";
  if (!IsUtf8(name)) {
    return "name is not UTF-8 (hex " +
           ToHex(reinterpret_cast<const uint8_t*>(name.data()), name.size()) +
           ")";
  }
  return "";
}

bool SplitRelative(const std::string& relative, Parts* parts) {
  parts->clear();
  std::stringstream in(relative);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
    parts->push_back(part);
  }
  return !parts->empty() && relative.back() != '/';
}

}  // namespace storectl::safe
