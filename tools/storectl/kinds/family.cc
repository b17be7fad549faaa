// FamilyInfo\<id>.data and PositionInfo.data: a stamp, then the data.
#include "family/family_record.h"
#include "kinds/fields.h"
#include "kinds/registry.h"

namespace storectl::kinds {
namespace {

namespace family = lobbystore::family;

std::vector<Finding> CheckFamily(const Bytes& bytes, const Context&) {
  if (bytes.size() < family::kStampSize) {
    return {{0, "torn stamp: " + std::to_string(bytes.size()) + " of 8 bytes"}};
  }
  const uint64_t stamp = Load64(bytes.data());
  const uint64_t now = family::CurrentStamp();
  if (stamp <= now) return {};
  return {{0, "stamp in the future: " + std::to_string(stamp - now) +
                  " seconds past now"}};
}

// Seconds from 1601-01-01, the stamp's start, to 1970-01-01.
constexpr uint64_t kStampToUnix = 11644473600u;

Json DecodeFamily(const Bytes& bytes, const Context&, bool forDump) {
  if (bytes.size() < family::kStampSize) return nullptr;
  const uint64_t stamp = Load64(bytes.data());
  Json out = {{"stamp", stamp}};
  if (forDump) {
    out["stamp_utc"] = stamp >= uint64_t{INT64_MAX}
                           ? "(after 9999-12-31)"
                           : IsoUtc(static_cast<int64_t>(stamp) -
                                    static_cast<int64_t>(kStampToUnix));
  }
  out["data"] = ToHex(bytes.data() + family::kStampSize,
                      bytes.size() - family::kStampSize);
  return out;
}

std::optional<Bytes> EncodeFamily(const Json& content, const Context&) {
  uint64_t stamp = 0;
  if (!Number(content, "stamp", &stamp) || !content.contains("data") ||
      !content["data"].is_string()) {
    return std::nullopt;
  }
  std::optional<Bytes> data = FromHex(content["data"].get<std::string>());
  if (!data) return std::nullopt;
  Bytes out;
  Append32(&out, static_cast<uint32_t>(stamp));
  Append32(&out, static_cast<uint32_t>(stamp >> 32));
  out.insert(out.end(), data->begin(), data->end());
  return out;
}

}  // namespace

const KindEntry kFamilyFile = {
    .name = "family-info",
    .patterns = {family::kFamilyFilePattern, family::kPositionFile},
    .share = lobbystore::platform::Share::kRead,
    .sizeLimit = kBinaryLimit,
    .encrypted = false,
    .holdsSecrets = false,
    .check = CheckFamily,
    .decode = DecodeFamily,
    .encode = EncodeFamily,
    .salvage = nullptr,
};

}  // namespace storectl::kinds
