// The registry of file kinds: what each kind is and does, one entry per
// kind in a file of its own, listed once in STORECTL_FILE_KINDS. The
// functions of file_kinds.h look the entry up.
#ifndef LOBBYSTORE_TOOLS_STORECTL_KINDS_REGISTRY_H_
#define LOBBYSTORE_TOOLS_STORECTL_KINDS_REGISTRY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_kinds.h"

namespace storectl::kinds {

// The library refuses settings files above this size.
inline constexpr uint64_t kSettingsLimit = 64u << 20;
// The library's file pointer is 32 bits and a move to a negative position
// fails, so no binary format reaches a byte beyond this.
inline constexpr uint64_t kBinaryLimit = INT32_MAX;

struct KindEntry {
  // The kind as exports, dumps and diffs name it.
  const char* name;
  // The library's paths of the kind, relative to the data folder; one "%u"
  // or "%d" stands for a decimal number.
  std::vector<std::u16string> patterns;
  // How the library opens the kind, so that reading it meets the same holds.
  lobbystore::platform::Share share;
  // The largest file of the kind the library reads.
  uint64_t sizeLimit;
  // A fresh nonce on every write: the plain content is what compares.
  bool encrypted;
  // May keep a protected password, which dumps hide and exports carry.
  bool holdsSecrets;
  // What is wrong and where; null when the kind has nothing to find.
  std::vector<Finding> (*check)(const Bytes& bytes, const Context& ctx);
  // The content, or null JSON when the bytes do not decode whole; a null
  // hook decodes nothing.
  Json (*decode)(const Bytes& bytes, const Context& ctx, bool forDump);
  // The bytes of decoded content; a null hook encodes nothing.
  std::optional<Bytes> (*encode)(const Json& content, const Context& ctx);
  // The whole parts of a damaged file; null when the file goes whole.
  std::optional<Bytes> (*salvage)(const Bytes& bytes, const Context& ctx,
                                  std::vector<Finding>* dropped);
};

#define STORECTL_DECLARE_KIND(id, entry) extern const KindEntry entry;
STORECTL_FILE_KINDS(STORECTL_DECLARE_KIND)
#undef STORECTL_DECLARE_KIND

const KindEntry& EntryOf(Kind kind);

}  // namespace storectl::kinds

#endif  // LOBBYSTORE_TOOLS_STORECTL_KINDS_REGISTRY_H_
