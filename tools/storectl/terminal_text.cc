#include "terminal_text.h"

#include <cstdio>

namespace storectl {

std::string TerminalSafe(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    char spelled[8];
    std::snprintf(spelled, sizeof(spelled), "\\x%02x", byte);
    out += spelled;
  }
  return out;
}

}  // namespace storectl
