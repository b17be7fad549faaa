// GameInfo.dat and SvrInfo.dat: a hash, then data after a stated length.
#include "dirblock/dirblock_format.h"
#include "kinds/fields.h"
#include "kinds/length_prefixed.h"
#include "kinds/registry.h"

namespace storectl::kinds {
namespace {

namespace dirblock = lobbystore::dirblock;

constexpr LengthLayout kInfoLayout = {dirblock::kInfoHeaderSize,
                                      dirblock::kInfoLengthOffset};

std::vector<Finding> CheckInfo(const Bytes& bytes, const Context&) {
  return CheckLength(bytes, kInfoLayout);
}

std::optional<Bytes> SalvageInfo(const Bytes& bytes, const Context&,
                                 std::vector<Finding>* dropped) {
  return SalvageLength(bytes, kInfoLayout, dropped);
}

Json DecodeInfo(const Bytes& bytes, const Context&, bool) {
  if (!CheckLength(bytes, kInfoLayout).empty()) return nullptr;
  const uint8_t* p = bytes.data();
  return {{"hash", ToHex(p, dirblock::kInfoHashSize)},
          {"length", Load32(p + dirblock::kInfoLengthOffset)},
          {"data", ToHex(p + kInfoLayout.headerSize,
                         bytes.size() - kInfoLayout.headerSize)}};
}

std::optional<Bytes> EncodeInfo(const Json& content, const Context&) {
  if (!content.contains("hash") || !content.contains("data") ||
      !content["hash"].is_string() || !content["data"].is_string()) {
    return std::nullopt;
  }
  std::optional<Bytes> hash = FromHex(content["hash"].get<std::string>());
  std::optional<Bytes> data = FromHex(content["data"].get<std::string>());
  if (!hash || !data || hash->size() != dirblock::kInfoHashSize) {
    return std::nullopt;
  }
  Bytes out = *hash;
  Append32(&out, static_cast<uint32_t>(data->size()));
  out.insert(out.end(), data->begin(), data->end());
  return out;
}

}  // namespace

const KindEntry kDirInfoFile = {
    .name = "info",
    .patterns = {dirblock::kGameInfoPath, dirblock::kSvrInfoPath},
    .share = lobbystore::platform::Share::kNone,
    .sizeLimit = kBinaryLimit,
    .encrypted = false,
    .holdsSecrets = false,
    .check = CheckInfo,
    .decode = DecodeInfo,
    .encode = EncodeInfo,
    .salvage = SalvageInfo,
};

}  // namespace storectl::kinds
