// What both targets share of the safe walk: which listed names this program
// refuses to touch, and the split of a relative path into its parts.
#include "safe_folder.h"

#include <sstream>

#include "file_kinds.h"
#include "platform/utf.h"

namespace storectl::safe {
bool IsUtf8(const std::string& text) {
  std::u16string units;
  return lobbystore::platform::utf::DecodeUtf8Strict(text, &units);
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
