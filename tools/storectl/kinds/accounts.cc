// Account.cfg: the saved accounts, one fixed-size slot each.
#include "account/account_list_file.h"
#include "kinds/fields.h"
#include "kinds/registry.h"

namespace storectl::kinds {
namespace {

namespace account = lobbystore::account;

constexpr uint32_t kSlotSize = account::kSlotSize;

std::vector<Finding> CheckAccounts(const Bytes& bytes, const Context&) {
  const size_t cut = bytes.size() % kSlotSize;
  if (cut == 0) return {};
  return {{bytes.size() - cut, "cut slot: " + std::to_string(cut) + " of " +
                                   std::to_string(kSlotSize) + " bytes"}};
}

Json DecodeAccounts(const Bytes& bytes, const Context& ctx, bool forDump) {
  if (!CheckAccounts(bytes, ctx).empty()) return nullptr;
  Json slots = Json::array();
  for (size_t at = 0; at < bytes.size(); at += kSlotSize) {
    account::AccountSlot slot;
    std::memcpy(&slot, bytes.data() + at, kSlotSize);
    Json s = {{"uin", +slot.Uin},
              {"saved_data", ToHex(slot.SavedData, 16)},
              {"save_data_flag", +slot.SaveDataFlag},
              {"last_time", +slot.LastTime}};
    if (forDump) s["last_time_utc"] = IsoUtc(slot.LastTime);
    s["second_flag"] = +slot.SecondFlag;
    slots.push_back(std::move(s));
  }
  return {{"slots", slots}};
}

std::optional<Bytes> EncodeAccounts(const Json& content, const Context&) {
  if (!content.contains("slots") || !content["slots"].is_array()) {
    return std::nullopt;
  }
  Bytes out;
  for (const Json& s : content["slots"]) {
    account::AccountSlot slot = {};
    if (!Number(s, "uin", &slot.Uin) || !s.contains("saved_data") ||
        !FillFromHex(s["saved_data"], slot.SavedData, 16) ||
        !Number(s, "save_data_flag", &slot.SaveDataFlag) ||
        !Number(s, "last_time", &slot.LastTime) ||
        !Number(s, "second_flag", &slot.SecondFlag)) {
      return std::nullopt;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(&slot);
    out.insert(out.end(), p, p + kSlotSize);
  }
  return out;
}

// The whole slots; the cut one dropped.
std::optional<Bytes> SalvageAccounts(const Bytes& bytes, const Context& ctx,
                                     std::vector<Finding>* dropped) {
  const size_t whole = bytes.size() - bytes.size() % kSlotSize;
  dropped->push_back({whole, CheckAccounts(bytes, ctx).front().what});
  if (whole == 0) return std::nullopt;
  return Bytes(bytes.begin(), bytes.begin() + whole);
}

}  // namespace

const KindEntry kAccountsFile = {
    .name = "accounts",
    .patterns = {account::kAccountListFile},
    .share = lobbystore::platform::Share::kNone,
    .sizeLimit = kBinaryLimit,
    .encrypted = false,
    .holdsSecrets = false,
    .check = CheckAccounts,
    .decode = DecodeAccounts,
    .encode = EncodeAccounts,
    .salvage = SalvageAccounts,
};

}  // namespace storectl::kinds
