/*
 * Holds an 8-bit settings file as one string and answers reads and writes by walking its lines,
 * keeping no parsed form. Load fills the string, Values picks keys out of it, and Store builds a
 * new text from it and replaces the file only if the two differ. Store works from the string and
 * not from the disk, so without a Load first the file's other contents would be lost. After a
 * successful write the string takes on the new text, ready for the next call.
 */
#include "support/baseline_ini.h"

#include <cstdint>

#include "support/bench_env.h"

namespace lobbystore::bench {
namespace {

// Folds only A to Z, by adding 32 ('Q', 81, becomes 'q', 113). Other bytes must match exactly,
// whatever the locale.
bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// Calls visit(line, begin offset, end offset) for each line.
template <typename Visit>
void EachLine(const std::string& text, Visit visit) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    // Takes a CR before the LF off the line: in "a\r\nb" the first line is "a" with end 2, and the
    // next starts at 3. A last line without LF is still visited.
    if (stop > at && text[stop - 1] == '\r') --stop;
    if (!visit(std::string_view(text).substr(at, stop - at), at, end)) return;
    at = end + 1;
  }
}

// "[ProxySet]" gives "ProxySet", and text after the bracket is ignored. A header with no closing
// bracket gives an empty name.
std::string_view SectionName(std::string_view line) {
  if (line.size() < 2 || line[0] != '[') return {};
  const size_t close = line.find(']');
  return close == std::string_view::npos ? std::string_view{}
                                         : line.substr(1, close - 1);
}

}  // namespace

bool BaselineIni::Load(const std::filesystem::path& path) {
  text_.clear();
  BareFile file;
  if (!file.Open(path, BareFile::Mode::kRead)) return false;
  text_.resize(file.Size());
  uint32_t got = 0;
  if (!file.Read(text_.data(), static_cast<uint32_t>(text_.size()), &got)) {
    return false;
  }
  text_.resize(got);
  return true;
}

void BaselineIni::Values(std::string_view section,
                         const std::vector<std::string_view>& keys,
                         std::vector<std::string>* values) const {
  values->assign(keys.size(), {});
  bool inside = false;
  EachLine(text_, [&](std::string_view line, size_t, size_t) {
    if (!line.empty() && line[0] == '[') {
      // The next header ends the search, so a second section of the same name is not read.
      if (inside) return false;
      inside = SameFolded(SectionName(line), section);
      return true;
    }
    const size_t equals = line.find('=');
    if (!inside || equals == std::string_view::npos) return true;
    for (size_t k = 0; k < keys.size(); ++k) {
      // The key is everything before the first '=', untrimmed, so "a=b=c" has the value "b=c".
      // When a key is repeated in the section, the last line wins.
      if (SameFolded(line.substr(0, equals), keys[k])) {
        (*values)[k] = std::string(line.substr(equals + 1));
      }
    }
    return true;
  });
}

bool BaselineIni::Store(const std::filesystem::path& path,
                        std::string_view section,
                        const std::vector<std::string_view>& keys,
                        const std::vector<std::string>& values) {
  std::string out;
  out.reserve(text_.size() + 64);
  std::vector<bool> written(keys.size(), false);
  bool inside = false;
  bool seen = false;
  // Marks what it adds, so the call at the section's end and the one after the walk cannot add a
  // key twice.
  auto flushMissing = [&] {
    for (size_t k = 0; k < keys.size(); ++k) {
      if (!written[k]) {
        out.append(keys[k]).append("=").append(values[k]).append("\r\n");
        written[k] = true;
      }
    }
  };
  EachLine(text_, [&](std::string_view line, size_t, size_t) {
    if (!line.empty() && line[0] == '[') {
      if (inside) flushMissing();
      inside = SameFolded(SectionName(line), section);
      seen = seen || inside;
    } else if (inside) {
      const size_t equals = line.find('=');
      for (size_t k = 0; equals != std::string_view::npos && k < keys.size();
           ++k) {
        if (SameFolded(line.substr(0, equals), keys[k])) {
          out.append(keys[k]).append("=").append(values[k]).append("\r\n");
          written[k] = true;
          return true;
        }
      }
    }
    // Lines are put back with CRLF, so a text with bare LFs or no final line break differs from
    // text_ and is written even if no value changed.
    out.append(line).append("\r\n");
    return true;
  });
  if (!seen) out.append("[").append(section).append("]\r\n");
  flushMissing();
  // As the library's engine: a store that changes nothing writes nothing,
  // and a change goes beside the file, flushed, and is moved over it.
  if (out == text_) return true;
  std::filesystem::path side = path;
  side += ".new";
  BareFile file;
  // The file is closed before the move because Windows will not move a file that is open without
  // sharing.
  const bool ok = file.Open(side, BareFile::Mode::kCreate) &&
                  file.Write(out.data(), static_cast<uint32_t>(out.size())) &&
                  (!kRewritesFlush || file.Flush()) && file.Close() &&
                  BareReplace(side, path);
  if (ok) text_ = out;
  return ok;
}

}  // namespace lobbystore::bench
