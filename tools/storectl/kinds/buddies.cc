// Buddies.dat: the buddy lists, one fixed-size section per owner.
#include "buddy/buddy_layout.h"
#include "kinds/fields.h"
#include "kinds/registry.h"
#include "lobbystore/records.h"

namespace storectl::kinds {
namespace {

namespace buddy = lobbystore::buddy;

constexpr uint32_t kSectionSize = buddy::kSectionSize;
// The caller's record is the section with a 2-byte first field in place of
// the 4-byte SectionSize.
constexpr uint32_t kRecordShift = 2;
constexpr uint32_t kSizeFieldBytes = 4;

void SectionToList(const uint8_t* section, lobbystore::BuddyList* list) {
  std::memcpy(reinterpret_cast<uint8_t*>(list) + kRecordShift,
              section + kSizeFieldBytes, sizeof(*list) - kRecordShift);
}

bool IsBlank(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  return std::all_of(p, p + size, [](uint8_t b) { return b == 0; });
}

constexpr size_t kShortTextUnits =
    sizeof(lobbystore::RelationRecord::ShortText) / sizeof(char16_t);
constexpr size_t kLongTextUnits =
    sizeof(lobbystore::RelationRecord::LongText) / sizeof(char16_t);

Json RelationJson(int slot, const lobbystore::RelationRecord& r) {
  Json out = {{"slot", slot}};
  const auto shortText = CleanText<kShortTextUnits>(r.ShortText);
  const auto longText = CleanText<kLongTextUnits>(r.LongText);
  if (!shortText || !longText) {
    out["hex"] = ToHex(reinterpret_cast<const uint8_t*>(&r), sizeof(r));
    return out;
  }
  out["buddy_uin"] = +r.BuddyUin;
  out["list_word1"] = +r.ListWord1;
  out["list_word2"] = +r.ListWord2;
  out["detail_word"] = +r.DetailWord;
  out["detail_byte1"] = +r.DetailByte1;
  out["detail_byte2"] = +r.DetailByte2;
  out["short_text"] = *shortText;
  out["long_text"] = *longText;
  out["detail_byte3"] = +r.DetailByte3;
  return out;
}

bool RelationFromJson(const Json& in, lobbystore::RelationRecord* r) {
  if (in.contains("hex")) {
    return FillFromHex(in["hex"], reinterpret_cast<uint8_t*>(r), sizeof(*r));
  }
  return Number(in, "buddy_uin", &r->BuddyUin) &&
         Number(in, "list_word1", &r->ListWord1) &&
         Number(in, "list_word2", &r->ListWord2) &&
         Number(in, "detail_word", &r->DetailWord) &&
         Number(in, "detail_byte1", &r->DetailByte1) &&
         Number(in, "detail_byte2", &r->DetailByte2) &&
         in.contains("short_text") &&
         FillText<kShortTextUnits>(in["short_text"], r->ShortText) &&
         in.contains("long_text") &&
         FillText<kLongTextUnits>(in["long_text"], r->LongText) &&
         Number(in, "detail_byte3", &r->DetailByte3);
}

std::vector<Finding> CheckBuddies(const Bytes& bytes, const Context&) {
  std::vector<Finding> findings;
  for (uint64_t at = 0; at < bytes.size(); at += kSectionSize) {
    const uint64_t left = bytes.size() - at;
    if (left < kSectionSize) {
      findings.push_back({at, "torn section: " + std::to_string(left) + " of " +
                                  std::to_string(kSectionSize) + " bytes"});
      break;
    }
    const uint8_t* section = bytes.data() + at;
    const uint32_t size = Load32(section);
    if (size != kSectionSize) {
      findings.push_back({at, "section length " + std::to_string(size) +
                                  " lies: a section is " +
                                  std::to_string(kSectionSize) + " bytes"});
    }
    const uint16_t count = Load16(section + buddy::kCountOffset);
    if (count > lobbystore::kMaxRelations) {
      findings.push_back({at + buddy::kCountOffset,
                          "relation count " + std::to_string(count) +
                              " beyond the table of " +
                              std::to_string(lobbystore::kMaxRelations)});
    }
  }
  return findings;
}

Json DecodeBuddies(const Bytes& bytes, const Context& ctx, bool) {
  if (!CheckBuddies(bytes, ctx).empty()) return nullptr;
  Json sections = Json::array();
  auto list = std::make_unique<lobbystore::BuddyList>();
  for (size_t at = 0; at < bytes.size(); at += kSectionSize) {
    SectionToList(bytes.data() + at, list.get());
    Json relations = Json::array();
    for (int slot = 0; slot < lobbystore::kMaxRelations; ++slot) {
      const auto& r = list->Relations[slot];
      if (!IsBlank(&r, sizeof(r))) relations.push_back(RelationJson(slot, r));
    }
    sections.push_back({{"offset", at},
                        {"owner_uin", +list->OwnerUin},
                        {"header_word", +list->HeaderWord},
                        {"header_short", +list->HeaderShort},
                        {"relation_count", +list->RelationCount},
                        {"header_byte", +list->HeaderByte},
                        {"extra_block", TrimmedHex(list->ExtraBlock,
                                                   sizeof(list->ExtraBlock))},
                        {"relations", relations},
                        {"trailer_short1", +list->TrailerShort1},
                        {"trailer_short2", +list->TrailerShort2},
                        {"trailer_byte1", +list->TrailerByte1},
                        {"trailer_byte2", +list->TrailerByte2}});
  }
  return {{"sections", sections}};
}

std::optional<Bytes> EncodeBuddies(const Json& content, const Context&) {
  if (!content.contains("sections") || !content["sections"].is_array()) {
    return std::nullopt;
  }
  Bytes out;
  auto list = std::make_unique<lobbystore::BuddyList>();
  for (const Json& s : content["sections"]) {
    std::memset(list.get(), 0, sizeof(*list));
    if (!Number(s, "owner_uin", &list->OwnerUin) ||
        !Number(s, "header_word", &list->HeaderWord) ||
        !Number(s, "header_short", &list->HeaderShort) ||
        !Number(s, "relation_count", &list->RelationCount) ||
        !Number(s, "header_byte", &list->HeaderByte) ||
        !s.contains("extra_block") ||
        !FillFromHex(s["extra_block"], list->ExtraBlock,
                     sizeof(list->ExtraBlock)) ||
        !Number(s, "trailer_short1", &list->TrailerShort1) ||
        !Number(s, "trailer_short2", &list->TrailerShort2) ||
        !Number(s, "trailer_byte1", &list->TrailerByte1) ||
        !Number(s, "trailer_byte2", &list->TrailerByte2) ||
        !s.contains("relations") || !s["relations"].is_array()) {
      return std::nullopt;
    }
    for (const Json& r : s["relations"]) {
      int slot = -1;
      if (!Number(r, "slot", &slot) || slot < 0 ||
          slot >= lobbystore::kMaxRelations ||
          !RelationFromJson(r, &list->Relations[slot])) {
        return std::nullopt;
      }
    }
    Append32(&out, kSectionSize);
    const auto* record = reinterpret_cast<const uint8_t*>(list.get());
    out.insert(out.end(), record + kRecordShift, record + sizeof(*list));
  }
  return out;
}

std::optional<Bytes> SalvageBuddies(const Bytes& bytes, const Context& ctx,
                                    std::vector<Finding>* dropped) {
  Bytes out;
  for (uint64_t at = 0; at < bytes.size(); at += kSectionSize) {
    const Bytes section(
        bytes.begin() + at,
        bytes.begin() + std::min<uint64_t>(at + kSectionSize, bytes.size()));
    const std::vector<Finding> wrong = CheckBuddies(section, ctx);
    if (wrong.empty()) {
      out.insert(out.end(), section.begin(), section.end());
    } else {
      dropped->push_back({at, "section dropped: " + wrong.front().what});
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

const KindEntry kBuddiesFile = {
    .name = "buddies",
    .patterns = {buddy::kBuddyFilePath},
    .share = lobbystore::platform::Share::kNone,
    .sizeLimit = kBinaryLimit,
    .encrypted = false,
    .holdsSecrets = false,
    .check = CheckBuddies,
    .decode = DecodeBuddies,
    .encode = EncodeBuddies,
    .salvage = SalvageBuddies,
};

}  // namespace storectl::kinds
