// The lookups of file_kinds.h over the registry of kinds.
#include "kinds/registry.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "data_folder.h"

namespace storectl {
namespace kinds {
namespace {

#define STORECTL_KIND_ADDRESS(id, entry) &entry,
// In the order of Kind, which indexes it.
const KindEntry* const kRegistry[] = {
    STORECTL_FILE_KINDS(STORECTL_KIND_ADDRESS)};
#undef STORECTL_KIND_ADDRESS

// A library path as this program compares it: '/' separated, lower case.
std::string Folded(const std::u16string& path) {
  std::string out = ToUtf8(path);
  for (char& c : out) {
    c = c == '\\'
            ? '/'
            : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Matches a folded path against a library pattern whose one "%u" or "%d"
// stands for a decimal number.
bool MatchesPattern(const std::string& path, const std::u16string& pattern) {
  const std::string folded = Folded(pattern);
  const size_t hole = folded.find('%');
  if (hole == std::string::npos) return path == folded;
  const std::string prefix = folded.substr(0, hole);
  const std::string suffix = folded.substr(hole + 2);
  if (path.size() <= prefix.size() + suffix.size() ||
      path.compare(0, prefix.size(), prefix) != 0 ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string digits =
      path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  return digits.size() <= 10 &&
         std::all_of(digits.begin(), digits.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

const KindEntry& EntryOf(Kind kind) {
  return *kRegistry[static_cast<size_t>(kind)];
}

}  // namespace kinds

using kinds::EntryOf;
using kinds::KindEntry;

Kind KindOf(const std::string& relative) {
  std::string path = relative;
  for (char& c : path) c = static_cast<char>(std::tolower(c));
  for (size_t i = 0; i < std::size(kinds::kRegistry); ++i) {
    for (const std::u16string& pattern : kinds::kRegistry[i]->patterns) {
      if (kinds::MatchesPattern(path, pattern)) return static_cast<Kind>(i);
    }
  }
  return Kind::kOther;
}

const char* KindName(Kind kind) { return EntryOf(kind).name; }

std::optional<Kind> KindNamed(const std::string& name) {
  for (size_t i = 0; i < std::size(kinds::kRegistry); ++i) {
    if (name == kinds::kRegistry[i]->name) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

lobbystore::platform::Share ShareOf(Kind kind) { return EntryOf(kind).share; }

uint64_t SizeLimitOf(Kind kind) { return EntryOf(kind).sizeLimit; }

bool IsEncrypted(Kind kind) { return EntryOf(kind).encrypted; }

bool HoldsSecrets(Kind kind) { return EntryOf(kind).holdsSecrets; }

std::vector<Finding> Check(Kind kind, const Bytes& bytes, const Context& ctx) {
  const KindEntry& entry = EntryOf(kind);
  if (entry.check == nullptr) return {};
  return entry.check(bytes, ctx);
}

Json Decode(Kind kind, const Bytes& bytes, const Context& ctx, bool forDump) {
  const KindEntry& entry = EntryOf(kind);
  if (entry.decode == nullptr) return nullptr;
  return entry.decode(bytes, ctx, forDump);
}

std::optional<Bytes> Encode(Kind kind, const Json& content,
                            const Context& ctx) {
  const KindEntry& entry = EntryOf(kind);
  if (!content.is_object() || entry.encode == nullptr) return std::nullopt;
  return entry.encode(content, ctx);
}

std::optional<Bytes> Salvage(Kind kind, const Bytes& bytes, const Context& ctx,
                             std::vector<Finding>* dropped) {
  const KindEntry& entry = EntryOf(kind);
  if (entry.salvage != nullptr) return entry.salvage(bytes, ctx, dropped);
  // A file with no whole part to keep goes whole.
  for (const Finding& f : Check(kind, bytes, ctx)) {
    dropped->push_back({f.offset, "file dropped: " + f.what});
  }
  return std::nullopt;
}

}  // namespace storectl
