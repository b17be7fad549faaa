// chn.as and eng.as: strings, encrypted whole.
#include "crypted/record_queue_format.h"
#include "kinds/fields.h"
#include "kinds/registry.h"

namespace storectl::kinds {
namespace {

namespace crypted = lobbystore::crypted;

std::optional<Bytes> DecryptStrings(const Bytes& bytes, const Context& ctx) {
  Key key;
  crypted::StringFileKey(key);
  return ctx.cipher.Decrypt(bytes, key);
}

std::vector<Finding> CheckStrings(const Bytes& bytes, const Context& ctx) {
  // The reader creates a missing file empty; that is no damage.
  if (bytes.empty() || DecryptStrings(bytes, ctx)) return {};
  return {{0, ctx.cipher.available() ? "the file does not decrypt"
                                     : "no cipher to decrypt the file with"}};
}

Json DecodeStrings(const Bytes& bytes, const Context& ctx, bool) {
  if (bytes.empty()) return nullptr;
  const std::optional<Bytes> plain = DecryptStrings(bytes, ctx);
  if (!plain) return nullptr;
  return {{"plain", ToHex(plain->data(), plain->size())}};
}

std::optional<Bytes> EncodeStrings(const Json& content, const Context& ctx) {
  if (!content.contains("plain") || !content["plain"].is_string()) {
    return std::nullopt;
  }
  std::optional<Bytes> plain = FromHex(content["plain"].get<std::string>());
  if (!plain) return std::nullopt;
  Key key;
  crypted::StringFileKey(key);
  return ctx.cipher.Encrypt(*plain, key);
}

}  // namespace

const KindEntry kEncryptedStringFile = {
    .name = "string-file",
    .patterns = {crypted::kChnFilePath, crypted::kEngFilePath},
    .share = lobbystore::platform::Share::kRead,
    .sizeLimit = kBinaryLimit,
    .encrypted = true,
    .holdsSecrets = false,
    .check = CheckStrings,
    .decode = DecodeStrings,
    .encode = EncodeStrings,
    .salvage = nullptr,
};

}  // namespace storectl::kinds
