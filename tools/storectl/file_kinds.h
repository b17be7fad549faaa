// The data files the library knows, told apart by their path, and what this
// program does with each kind: check it, decode it to JSON and back, and
// salvage its whole parts. The layouts come from the library's own format
// headers.
#ifndef LOBBYSTORE_TOOLS_STORECTL_FILE_KINDS_H_
#define LOBBYSTORE_TOOLS_STORECTL_FILE_KINDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_cipher.h"
#include "nlohmann/json.hpp"
#include "platform/platform.h"

namespace storectl {

using Json = nlohmann::ordered_json;

// Every kind storectl knows, as (id, entry): paths are matched in this
// order, and "other", which no pattern names, comes last. Each entry is
// defined in a file of its own under kinds/ (see kinds/registry.h).
#define STORECTL_FILE_KINDS(X)          \
  X(kBuddies, kBuddiesFile)             \
  X(kBlock, kDirBlockFile)              \
  X(kInfo, kDirInfoFile)                \
  X(kAccounts, kAccountsFile)           \
  X(kLoginSettings, kLoginSettingsFile) \
  X(kInfoSettings, kProxySettingsFile)  \
  X(kRecordQueue, kRecordQueueFile)     \
  X(kStringFile, kEncryptedStringFile)  \
  X(kFamily, kFamilyFile)               \
  X(kOther, kOtherFile)

enum class Kind {
#define STORECTL_KIND_ID(id, entry) id,
  STORECTL_FILE_KINDS(STORECTL_KIND_ID)
#undef STORECTL_KIND_ID
};

struct Finding {
  uint64_t offset;
  std::string what;
};

// What the kinds need besides the bytes.
struct Context {
  const HostCipher& cipher;
  bool showSecrets = false;
};

// The kind of the file at a path relative to the data folder ('/'
// separated, any letter case).
Kind KindOf(const std::string& relative);
const char* KindName(Kind kind);
std::optional<Kind> KindNamed(const std::string& name);
// How the library opens files of that kind, so that reading them meets the
// same holds.
lobbystore::platform::Share ShareOf(Kind kind);
// The largest file of that kind the library reads; a larger one is not
// loaded.
uint64_t SizeLimitOf(Kind kind);
// Encrypted kinds decode to their plain content; a new encryption of it has
// a fresh nonce.
bool IsEncrypted(Kind kind);
// Kinds that may keep a protected password, which export carries: an
// export that holds one is for the user alone.
bool HoldsSecrets(Kind kind);

// What is wrong with the file and where; empty when it is well.
std::vector<Finding> Check(Kind kind, const Bytes& bytes, const Context& ctx);

// The file's content for people and for export, or null when the bytes do
// not decode whole (then they travel as hex). forDump adds readable views
// and hides secrets unless ctx.showSecrets.
Json Decode(Kind kind, const Bytes& bytes, const Context& ctx, bool forDump);
// The bytes of decoded content; nothing when it does not fit the kind.
std::optional<Bytes> Encode(Kind kind, const Json& content, const Context& ctx);

// Where the last Encode that failed on this thread found fault: the value
// (or, for a missing key, its object and the key) and why. Empty when it
// said nothing; taking it clears it.
struct Refusal {
  const Json* node = nullptr;
  std::string key;
  std::string why;
};
Refusal TakeRefusal();

// A copy that keeps every whole section, slot and record of a damaged file,
// with each part dropped listed; nothing when no part of it can be kept.
std::optional<Bytes> Salvage(Kind kind, const Bytes& bytes, const Context& ctx,
                             std::vector<Finding>* dropped);

std::string ToHex(const uint8_t* data, size_t size);
std::optional<Bytes> FromHex(const std::string& text);

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_FILE_KINDS_H_
