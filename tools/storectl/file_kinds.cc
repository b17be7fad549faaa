#include "file_kinds.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "account/account_list_file.h"
#include "account/login_settings.h"
#include "account/proxy_settings.h"
#include "buddy/buddy_layout.h"
#include "crypted/record_queue_format.h"
#include "data_folder.h"
#include "dirblock/dirblock_format.h"
#include "family/family_record.h"
#include "frame/little_endian.h"
#include "lobbystore/records.h"
#include "settings_view.h"

namespace storectl {
namespace {

namespace account = lobbystore::account;
namespace buddy = lobbystore::buddy;
namespace crypted = lobbystore::crypted;
namespace dirblock = lobbystore::dirblock;
namespace family = lobbystore::family;
using lobbystore::LoadLittleEndian16;
using lobbystore::LoadLittleEndian32;
using lobbystore::StoreLittleEndian32;
using lobbystore::platform::Share;

// --- Paths -------------------------------------------------------------------

// A library path as this program compares it: '/' separated, lower case.
std::string Folded(const std::u16string& path) {
  std::string out = ToUtf8(path);
  for (char& c : out) {
    // The cast to unsigned char is needed because std::tolower is undefined for a negative char,
    // which a non-ASCII UTF-8 byte can be.
    c = c == '\\'
            ? '/'
            : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Matches a folded path against a library pattern whose one "%u" or "%d"
// stands for a decimal number.
bool MatchesPattern(const std::string& path, const std::u16string& pattern) {
  // Only the pattern is folded here, so the path must arrive folded already. For the pattern
  // "a\%u.dat" the prefix is "a/" and the suffix ".dat"; the 2 added to the hole skips the percent
  // sign and its letter.
  const std::string folded = Folded(pattern);
  const size_t hole = folded.find('%');
  if (hole == std::string::npos) return path == folded;
  const std::string prefix = folded.substr(0, hole);
  const std::string suffix = folded.substr(hole + 2);
  // The length test comes first: it demands at least one character in the hole and keeps prefix
  // and suffix from overlapping in a short path. With "a/" and ".dat", "a/.dat" has 6 characters
  // and fails, while "a/12.dat" has 8 and leaves "12".
  if (path.size() <= prefix.size() + suffix.size() ||
      path.compare(0, prefix.size(), prefix) != 0 ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string digits =
      path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  // Ten digits are the length of 4294967295, the largest 32-bit unsigned number. A sign is not a
  // digit, so "-1" does not match even where the pattern says "%d".
  return digits.size() <= 10 &&
         std::all_of(digits.begin(), digits.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Joined at start-up, not at compile time, so KindOf must not run from the static initialisers of
// another source file.
const std::u16string kLoginSettingsPattern =
    std::u16string(account::kUsersFolder) + u"\\%u\\" +
    account::kLoginSettingsFile;

// The library refuses settings files above this size.
constexpr uint64_t kSettingsLimit = 64u << 20;
// The library's file pointer is 32 bits and a move to a negative position
// fails, so no binary format reaches a byte beyond this.
constexpr uint64_t kBinaryLimit = INT32_MAX;

struct KindEntry {
  Kind kind;
  const char* name;
  Share share;
  uint64_t sizeLimit;
};

constexpr KindEntry kKinds[] = {
    {Kind::kBuddies, "buddies", Share::kNone, kBinaryLimit},
    {Kind::kBlock, "dir-block", Share::kNone, kBinaryLimit},
    {Kind::kInfo, "info", Share::kNone, kBinaryLimit},
    {Kind::kAccounts, "accounts", Share::kNone, kBinaryLimit},
    {Kind::kLoginSettings, "login-settings", Share::kRead, kSettingsLimit},
    {Kind::kInfoSettings, "proxy-settings", Share::kRead, kSettingsLimit},
    {Kind::kRecordQueue, "record-queue", Share::kNone, kBinaryLimit},
    {Kind::kStringFile, "string-file", Share::kRead, kBinaryLimit},
    {Kind::kFamily, "family-info", Share::kRead, kBinaryLimit},
    {Kind::kOther, "other", Share::kRead, kBinaryLimit},
};

const KindEntry& EntryOf(Kind kind) {
  for (const KindEntry& entry : kKinds) {
    if (entry.kind == kind) return entry;
  }
  return kKinds[std::size(kKinds) - 1];
}

// --- Bytes -------------------------------------------------------------------

uint32_t Load32(const uint8_t* p) { return LoadLittleEndian32(p); }
uint16_t Load16(const uint8_t* p) { return LoadLittleEndian16(p); }

// Appends the value low byte first, the order Load32 reads.
void Append32(Bytes* out, uint32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian32(bytes, value);
  out->insert(out->end(), bytes, bytes + 4);
}

// The low word comes first. The high word is widened before the shift, as shifting a 32-bit value
// by 32 is undefined.
uint64_t Load64(const uint8_t* p) {
  return Load32(p) | (static_cast<uint64_t>(Load32(p + 4)) << 32);
}

// Hex without the trailing zero bytes, which a fixed-size field gets back.
std::string TrimmedHex(const uint8_t* data, size_t size) {
  while (size > 0 && data[size - 1] == 0) --size;
  // Only the tail is cut: 01 00 02 00 00 gives "010002", and a field of zeros gives an empty
  // string. FillFromHex puts the zeros back.
  return ToHex(data, size);
}

// Fills a fixed-size field from hex text. Shorter input is padded with zeros at the end and longer
// input is refused; on failure the field is left as it was.
bool FillFromHex(const Json& value, uint8_t* out, size_t size) {
  if (!value.is_string()) return false;
  std::optional<Bytes> bytes = FromHex(value.get<std::string>());
  if (!bytes || bytes->size() > size) return false;
  std::memset(out, 0, size);
  // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes->empty()) std::memcpy(out, bytes->data(), bytes->size());
  return true;
}

// The field an Encode refused last, so that import can name it.
thread_local Refusal lastRefusal;

bool Refuse(const Json* node, const std::string& key, std::string why) {
  lastRefusal = {node, key, std::move(why)};
  return false;
}

// A number in its field's range, never cut to fit.
template <typename T>
bool Number(const Json& object, const char* key, T* out) {
  const auto it = object.find(key);
  if (it == object.end()) return Refuse(&object, key, "missing");
  if (!it->is_number_integer()) {
    return Refuse(&*it, "", "not a whole number");
  }
  const bool fits =
      it->is_number_unsigned()
          ? it->template get<uint64_t>() <=
                static_cast<uint64_t>(std::numeric_limits<T>::max())
          : it->template get<int64_t>() >=
                    static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                (it->template get<int64_t>() < 0 ||
                 static_cast<uint64_t>(it->template get<int64_t>()) <=
                     static_cast<uint64_t>(std::numeric_limits<T>::max()));
  if (!fits) {
    return Refuse(&*it, "",
                  it->dump() + " is out of range (" +
                      std::to_string(+std::numeric_limits<T>::min()) + " to " +
                      std::to_string(+std::numeric_limits<T>::max()) + ")");
  }
  // Through memcpy: out may be a field of a packed record.
  const T value = it->is_number_unsigned()
                      ? static_cast<T>(it->template get<uint64_t>())
                      : static_cast<T>(it->template get<int64_t>());
  std::memcpy(out, &value, sizeof(value));
  return true;
}

// A fixed UTF-16 field as text when nothing follows its terminator, so that
// the text gives the field back byte for byte. Fields of packed records may
// sit at odd addresses, so they are copied, never read in place.
template <size_t N>
std::optional<std::string> CleanText(const void* field) {
  char16_t units[N];
  std::memcpy(units, field, sizeof(units));
  size_t length = 0;
  while (length < N && units[length] != 0) ++length;
  // Units after the terminator would be lost in the text: a field holding 'a', 0, 'b' would come
  // back as 'a', 0, 0. Such a field yields nothing, and RelationJson then falls back to hex.
  for (size_t i = length; i < N; ++i) {
    if (units[i] != 0) return std::nullopt;
  }
  return ToUtf8(std::u16string(units, length));
}

// The reverse of CleanText: writes the whole field of N units, with zeros after the text, so
// nothing of an earlier value stays behind.
template <size_t N>
bool FillText(const Json& value, void* field) {
  if (!value.is_string()) return false;
  const std::u16string text = ToUtf16(value.get<std::string>());
  // Text of N units or more is refused, which leaves room for the terminator; with N of 8 the
  // longest text is 7 units. The count is in UTF-16 units, so a character outside the basic plane
  // takes two.
  if (text.size() >= N) return false;
  char16_t units[N] = {};
  std::copy(text.begin(), text.end(), units);
  std::memcpy(field, units, sizeof(units));
  return true;
}

// A stored time as people read it: ISO 8601 in UTC.
std::string IsoUtc(int64_t unixSeconds) {
  // 9999-12-31T23:59:59Z, the last time the form can spell.
  constexpr int64_t kLastSpelled = 253402300799;
  if (unixSeconds > kLastSpelled) return "(after 9999-12-31)";
  using std::chrono::days;
  const std::chrono::sys_seconds time{std::chrono::seconds(unixSeconds)};
  const auto day = std::chrono::floor<days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

// --- Buddies.dat -------------------------------------------------------------

constexpr uint32_t kSectionSize = buddy::kSectionSize;
// The caller's record is the section with a 2-byte first field in place of
// the 4-byte SectionSize.
constexpr uint32_t kRecordShift = 2;
constexpr uint32_t kSizeFieldBytes = 4;

// Skips the 4-byte size and copies the rest to offset 2 of the list, so the section byte at offset
// 4 lands at 2 and the one at 10 lands at 8. The first two bytes of the list are not written. The
// caller must have made sure that a full section is there.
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

// Gives one relation as named fields, or as the hex of the whole record when either text would not
// survive the trip through a string. The slot is kept in both forms, so EncodeBuddies knows where
// the record belongs.
Json RelationJson(int slot, const lobbystore::RelationRecord& r) {
  Json out = {{"slot", slot}};
  const auto shortText = CleanText<kShortTextUnits>(r.ShortText);
  const auto longText = CleanText<kLongTextUnits>(r.LongText);
  if (!shortText || !longText) {
    out["hex"] = ToHex(reinterpret_cast<const uint8_t*>(&r), sizeof(r));
    return out;
  }
  // The unary plus makes a plain integer copy. Json takes its argument by reference, and a
  // reference must not be bound to a field of a packed record.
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

// Accepts both forms that RelationJson writes. When "hex" is present it decides alone and the
// named fields are not looked at; otherwise each named field has to be there.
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

// Steps through the file by the fixed section size, not by the length each section states, so one
// wrong length does not hide the sections behind it. Several findings may come from one section.
// An empty file has none.
std::vector<Finding> CheckBuddies(const Bytes& bytes) {
  std::vector<Finding> findings;
  for (uint64_t at = 0; at < bytes.size(); at += kSectionSize) {
    const uint64_t left = bytes.size() - at;
    // A short tail ends the walk, since the reads below need a full section.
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
    // A count equal to kMaxRelations is a full table and passes.
    if (count > lobbystore::kMaxRelations) {
      findings.push_back({at + buddy::kCountOffset,
                          "relation count " + std::to_string(count) +
                              " beyond the table of " +
                              std::to_string(lobbystore::kMaxRelations)});
    }
  }
  return findings;
}

Json DecodeBuddies(const Bytes& bytes) {
  // Any finding makes the result null, so the loop below can rely on full sections and never reads
  // past the end.
  if (!CheckBuddies(bytes).empty()) return nullptr;
  Json sections = Json::array();
  auto list = std::make_unique<lobbystore::BuddyList>();
  for (size_t at = 0; at < bytes.size(); at += kSectionSize) {
    SectionToList(bytes.data() + at, list.get());
    Json relations = Json::array();
    for (int slot = 0; slot < lobbystore::kMaxRelations; ++slot) {
      const auto& r = list->Relations[slot];
      // Blank slots are left out and come back as zeros in EncodeBuddies. That is why each
      // relation carries its slot number: with slots 0 and 5 in use, the list has two items that
      // still return to 0 and 5.
      if (!IsBlank(&r, sizeof(r))) relations.push_back(RelationJson(slot, r));
    }
    // The offset is there for the reader only; EncodeBuddies ignores it and lays the sections out
    // in list order. The relation count is the stored one and is not derived from the relations
    // listed.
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

std::optional<Bytes> EncodeBuddies(const Json& content) {
  // Asking a const Json for a missing key with [] is undefined, so contains is tested before each
  // such access here and in the other encoders.
  if (!content.contains("sections") || !content["sections"].is_array()) {
    return std::nullopt;
  }
  Bytes out;
  auto list = std::make_unique<lobbystore::BuddyList>();
  for (const Json& s : content["sections"]) {
    // One buffer serves all sections. Without this reset, slots that the next section does not
    // list would keep the relations of the one before.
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
      // The slot indexes the table directly, so it must be in range before RelationFromJson
      // writes. If two relations name the same slot, the later one is written over the earlier.
      if (!Number(r, "slot", &slot) || slot < 0 ||
          slot >= lobbystore::kMaxRelations ||
          !RelationFromJson(r, &list->Relations[slot])) {
        return std::nullopt;
      }
    }
    // The 4-byte size takes the place of the list's first two bytes, undoing SectionToList. The
    // size is the constant and is not taken from the JSON, so CheckBuddies accepts it.
    Append32(&out, kSectionSize);
    const auto* record = reinterpret_cast<const uint8_t*>(list.get());
    out.insert(out.end(), record + kRecordShift, record + sizeof(*list));
  }
  return out;
}

// Keeps the sections that pass and closes the gaps, so a section behind a dropped one moves to a
// lower offset. Returns nothing when no section is left.
std::optional<Bytes> SalvageBuddies(const Bytes& bytes,
                                    std::vector<Finding>* dropped) {
  Bytes out;
  for (uint64_t at = 0; at < bytes.size(); at += kSectionSize) {
    const Bytes section(
        bytes.begin() + at,
        bytes.begin() + std::min<uint64_t>(at + kSectionSize, bytes.size()));
    // Each section is checked as a file of its own, so the offsets in these findings count from
    // the section. The note below therefore uses the offset in the whole file, and gives only the
    // first reason.
    const std::vector<Finding> wrong = CheckBuddies(section);
    if (wrong.empty()) {
      out.insert(out.end(), section.begin(), section.end());
    } else {
      dropped->push_back({at, "section dropped: " + wrong.front().what});
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// --- Block and info files ----------------------------------------------------

struct LengthLayout {
  // Where a file with one header states the size of its data: lengthOffset is the place of the
  // 32-bit length inside the first headerSize bytes, and the data runs from there to the end of
  // the file.
  uint32_t headerSize;
  uint32_t lengthOffset;
};

constexpr LengthLayout kBlockLayout = {dirblock::kBlockHeaderSize,
                                       dirblock::kBlockLengthOffset};
constexpr LengthLayout kInfoLayout = {dirblock::kInfoHeaderSize,
                                      dirblock::kInfoLengthOffset};

// The stated length must equal the bytes after the header exactly. With a 16-byte header, a file
// of 25 bytes must state 9. The header size is tested first, because the length could otherwise
// lie beyond the buffer.
std::vector<Finding> CheckLength(const Bytes& bytes, LengthLayout layout) {
  if (bytes.size() < layout.headerSize) {
    return {{0, "torn header: " + std::to_string(bytes.size()) + " of " +
                    std::to_string(layout.headerSize) + " bytes"}};
  }
  const uint32_t length = Load32(bytes.data() + layout.lengthOffset);
  const uint64_t follow = bytes.size() - layout.headerSize;
  if (length == follow) return {};
  return {{layout.lengthOffset, "length " + std::to_string(length) +
                                    " lies: " + std::to_string(follow) +
                                    " data bytes follow"}};
}

// Meant for a file that CheckLength has faulted. Surplus bytes can be cut off, but missing ones
// cannot be made up, so a file shorter than it states is dropped. With a 16-byte header and a
// length of 4, a file of 25 bytes is cut to 20 and 5 bytes are reported.
std::optional<Bytes> SalvageLength(const Bytes& bytes, LengthLayout layout,
                                   std::vector<Finding>* dropped) {
  const std::vector<Finding> wrong = CheckLength(bytes, layout);
  if (bytes.size() < layout.headerSize) {
    dropped->push_back({0, "file dropped: " + wrong.front().what});
    return std::nullopt;
  }
  const uint32_t length = Load32(bytes.data() + layout.lengthOffset);
  // Added in 64 bits, since a length near the 32-bit limit would wrap and look as if it fitted.
  const uint64_t whole = uint64_t{layout.headerSize} + length;
  if (whole > bytes.size()) {
    dropped->push_back({0, "file dropped: " + wrong.front().what});
    return std::nullopt;
  }
  dropped->push_back({whole, std::to_string(bytes.size() - whole) +
                                 " bytes past the stated length dropped"});
  return Bytes(bytes.begin(), bytes.begin() + whole);
}

Json DecodeBlock(const Bytes& bytes) {
  if (!CheckLength(bytes, kBlockLayout).empty()) return nullptr;
  const uint8_t* p = bytes.data();
  // The length is shown for the reader; EncodeBlock works it out again from the data, so an edited
  // length has no effect.
  return {{"id", Load32(p)},
          {"word1", Load32(p + 4)},
          {"word2", Load32(p + 8)},
          {"length", Load32(p + dirblock::kBlockLengthOffset)},
          {"data", ToHex(p + kBlockLayout.headerSize,
                         bytes.size() - kBlockLayout.headerSize)}};
}

std::optional<Bytes> EncodeBlock(const Json& content) {
  uint32_t id = 0, word1 = 0, word2 = 0;
  if (!Number(content, "id", &id) || !Number(content, "word1", &word1) ||
      !Number(content, "word2", &word2) || !content.contains("data") ||
      !content["data"].is_string()) {
    return std::nullopt;
  }
  std::optional<Bytes> data = FromHex(content["data"].get<std::string>());
  if (!data) return std::nullopt;
  Bytes out;
  // The order here is the file layout: the three words go to offsets 0, 4 and 8 and the length to
  // 12. It must agree with kBlockLayout and with the reads in DecodeBlock.
  for (uint32_t field :
       {id, word1, word2, static_cast<uint32_t>(data->size())}) {
    Append32(&out, field);
  }
  out.insert(out.end(), data->begin(), data->end());
  return out;
}

Json DecodeInfo(const Bytes& bytes) {
  if (!CheckLength(bytes, kInfoLayout).empty()) return nullptr;
  const uint8_t* p = bytes.data();
  return {{"hash", ToHex(p, dirblock::kInfoHashSize)},
          {"length", Load32(p + dirblock::kInfoLengthOffset)},
          {"data", ToHex(p + kInfoLayout.headerSize,
                         bytes.size() - kInfoLayout.headerSize)}};
}

// Builds hash, length and data in that order. The hash is written as given and is not worked out
// from the data, so whoever edits the data has to supply the matching hash.
std::optional<Bytes> EncodeInfo(const Json& content) {
  if (!content.contains("hash") || !content.contains("data") ||
      !content["hash"].is_string() || !content["data"].is_string()) {
    return std::nullopt;
  }
  std::optional<Bytes> hash = FromHex(content["hash"].get<std::string>());
  std::optional<Bytes> data = FromHex(content["data"].get<std::string>());
  // A hash of another size would shift the length and the data away from the offsets that
  // kInfoLayout expects.
  if (!hash || !data || hash->size() != dirblock::kInfoHashSize) {
    return std::nullopt;
  }
  Bytes out = *hash;
  Append32(&out, static_cast<uint32_t>(data->size()));
  out.insert(out.end(), data->begin(), data->end());
  return out;
}

// --- Account.cfg -------------------------------------------------------------

constexpr uint32_t kSlotSize = account::kSlotSize;

// A file of whole slots passes, an empty one included. Otherwise the one finding points at the
// start of the cut slot: two slots and 3 more bytes give an offset of twice kSlotSize and "3 of"
// the slot size.
std::vector<Finding> CheckAccounts(const Bytes& bytes) {
  const size_t cut = bytes.size() % kSlotSize;
  if (cut == 0) return {};
  return {{bytes.size() - cut, "cut slot: " + std::to_string(cut) + " of " +
                                   std::to_string(kSlotSize) + " bytes"}};
}

Json DecodeAccounts(const Bytes& bytes, bool forDump) {
  if (!CheckAccounts(bytes).empty()) return nullptr;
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

std::optional<Bytes> EncodeAccounts(const Json& content) {
  if (!content.contains("slots") || !content["slots"].is_array()) {
    return std::nullopt;
  }
  Bytes out;
  for (const Json& s : content["slots"]) {
    // Cleared for each slot, so that bytes no field covers are written as zeros.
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

// --- Settings files ----------------------------------------------------------

// The file's text: UTF-16LE after its byte-order mark, or plain ASCII.
std::optional<std::pair<std::string, std::string>> SettingsText(
    const Bytes& bytes) {
  // Gives the name of the encoding and the text as UTF-8, without the mark. An odd size means half
  // a unit at the end, so the file is refused. Bytes pair up low first: 41 00 is 'A'.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    for (size_t i = 2; i < bytes.size(); i += 2) {
      units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
    return std::make_pair(std::string("utf-16le"), ToUtf8(units));
  }
  // Without the mark, a byte of 0x80 or more has no known meaning and need not be valid UTF-8,
  // which a JSON string has to be. An empty file counts as ASCII with empty text.
  if (std::any_of(bytes.begin(), bytes.end(),
                  [](uint8_t b) { return b >= 0x80; })) {
    return std::nullopt;
  }
  return std::make_pair(std::string("ascii"),
                        std::string(bytes.begin(), bytes.end()));
}

// Takes the form DecodeSettings gives when it is not dumping. The dump form has no "text" and is
// refused, so masked passwords cannot be written back as if they were real. An unknown encoding is
// refused too.
std::optional<Bytes> EncodeSettings(const Json& content) {
  if (!content.contains("encoding") || !content.contains("text") ||
      !content["text"].is_string()) {
    return std::nullopt;
  }
  const std::string text = content["text"].get<std::string>();
  if (content["encoding"] == "ascii") return Bytes(text.begin(), text.end());
  if (content["encoding"] != "utf-16le") return std::nullopt;
  // SettingsText strips the byte-order mark, so it is put back here; without it the file would no
  // longer be read as UTF-16.
  Bytes out = {0xFF, 0xFE};
  for (char16_t unit : ToUtf16(text)) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return out;
}

Json DecodeSettings(const Bytes& bytes, const Context& ctx, bool forDump) {
  // People see the file as the library reads it, whatever its encoding.
  if (forDump) return SettingsView(bytes, ctx.showSecrets);
  const auto text = SettingsText(bytes);
  if (!text) return nullptr;
  return {{"encoding", text->first}, {"text", text->second}};
}

// --- SIStorg.dat
// ----------------------------------------------------------------

struct QueueRecord {
  // One record of the decrypted queue. The entries stay raw, kEntrySize bytes for each one
  // counted.
  uint32_t type;
  uint32_t entryCount;
  Bytes entries;
};

// What ReadQueue could make out. Records read before a fault stay in the list beside the finding,
// and SalvageQueue builds on that.
struct Queue {
  int32_t headerCount = 0;
  std::vector<QueueRecord> records;
  std::vector<Finding> findings;  // empty when the queue is whole
};

Queue ReadQueue(const Bytes& bytes, const Context& ctx) {
  Queue queue;
  if (bytes.size() < crypted::kQueueHeaderSize) {
    queue.findings.push_back(
        {0, "torn header: " + std::to_string(bytes.size()) + " of 4 bytes"});
    return queue;
  }
  // The header holds the record count plus kCountOffset. The subtraction is unsigned and the
  // result is then taken as signed, so a stored value below the offset shows as a negative count
  // and is refused next.
  queue.headerCount =
      static_cast<int32_t>(Load32(bytes.data()) - crypted::kCountOffset);
  if (queue.headerCount <= 0) {
    queue.findings.push_back({0, "record count " +
                                     std::to_string(queue.headerCount) +
                                     " holds nothing to read"});
    return queue;
  }
  Key key;
  crypted::RecordQueueKey(key);
  const std::optional<Bytes> plain = ctx.cipher.Decrypt(
      Bytes(bytes.begin() + crypted::kQueueHeaderSize, bytes.end()), key);
  if (!plain) {
    queue.findings.push_back({crypted::kQueueHeaderSize,
                              ctx.cipher.available()
                                  ? "the queue does not decrypt"
                                  : "no cipher to decrypt the queue with"});
    return queue;
  }
  // Each plain record starts with its size, type and entry count, 4 bytes apiece, followed by the
  // entries. Each accepted record moves the position on by at least its head, so the loop ends.
  size_t at = 0;
  while (at < plain->size()) {
    const size_t left = plain->size() - at;
    const uint8_t* head = plain->data() + at;
    // The entry count is read only when a full head is left; a size of 0 stands in otherwise. The
    // product is taken in 64 bits, so a huge count cannot wrap into a size that looks right.
    const uint64_t size =
        left < crypted::kRecordHeadSize
            ? 0
            : crypted::kRecordHeadSize +
                  uint64_t{crypted::kEntrySize} * Load32(head + 8);
    // The stated size must match the one derived from the entry count and must fit in what is
    // left. After a failure the start of the next record is unknown, so reading stops here.
    if (left < crypted::kRecordHeadSize || Load32(head) != size ||
        size > left || Load32(head + 8) == 0) {
      queue.findings.push_back({crypted::kQueueHeaderSize,
                                "record " +
                                    std::to_string(queue.records.size()) +
                                    " at plain byte " + std::to_string(at) +
                                    " is torn or its size lies"});
      break;
    }
    queue.records.push_back(
        {Load32(head + 4), Load32(head + 8),
         Bytes(head + crypted::kRecordHeadSize, head + size)});
    at += size;
  }
  // The count is compared only when the records themselves read well; a torn record already
  // explains why there are fewer.
  if (queue.findings.empty() &&
      queue.records.size() != static_cast<size_t>(queue.headerCount)) {
    queue.findings.push_back({0, "header counts " +
                                     std::to_string(queue.headerCount) +
                                     " records, the queue holds " +
                                     std::to_string(queue.records.size())});
  }
  return queue;
}

// Works out record sizes and the header count afresh, so a salvaged queue has a header that agrees
// with its records. The caller must see to it that entryCount matches the size of entries.
std::optional<Bytes> WriteQueue(const std::vector<QueueRecord>& records,
                                const Context& ctx) {
  Bytes plain;
  for (const QueueRecord& r : records) {
    Append32(&plain, static_cast<uint32_t>(crypted::kRecordHeadSize +
                                           r.entries.size()));
    Append32(&plain, r.type);
    Append32(&plain, r.entryCount);
    plain.insert(plain.end(), r.entries.begin(), r.entries.end());
  }
  Key key;
  crypted::RecordQueueKey(key);
  std::optional<Bytes> sealed = ctx.cipher.Encrypt(plain, key);
  if (!sealed) return std::nullopt;
  Bytes out;
  Append32(&out, static_cast<uint32_t>(records.size()) + crypted::kCountOffset);
  out.insert(out.end(), sealed->begin(), sealed->end());
  return out;
}

Json DecodeQueue(const Bytes& bytes, const Context& ctx) {
  const Queue queue = ReadQueue(bytes, ctx);
  if (!queue.findings.empty()) return nullptr;
  Json records = Json::array();
  for (const QueueRecord& r : queue.records) {
    records.push_back({{"type", r.type},
                       {"entry_count", r.entryCount},
                       {"entries", ToHex(r.entries.data(), r.entries.size())}});
  }
  return {{"records", records}};
}

std::optional<Bytes> EncodeQueue(const Json& content, const Context& ctx) {
  // An empty list is refused because ReadQueue faults a queue whose count is zero.
  if (!content.contains("records") || !content["records"].is_array() ||
      content["records"].empty()) {
    return std::nullopt;
  }
  std::vector<QueueRecord> records;
  for (const Json& r : content["records"]) {
    QueueRecord record = {};
    if (!Number(r, "type", &record.type) ||
        !Number(r, "entry_count", &record.entryCount) ||
        !r.contains("entries") || !r["entries"].is_string()) {
      return std::nullopt;
    }
    std::optional<Bytes> entries = FromHex(r["entries"].get<std::string>());
    // Holds the record to what ReadQueue accepts: at least one entry, and exactly kEntrySize bytes
    // for each. Without this, the queue written could not be read back.
    if (!entries || record.entryCount == 0 ||
        entries->size() != uint64_t{crypted::kEntrySize} * record.entryCount) {
      return std::nullopt;
    }
    record.entries = std::move(*entries);
    records.push_back(std::move(record));
  }
  return WriteQueue(records, ctx);
}

// Keeps the records ahead of the first bad one. If just the header count was wrong, all records
// stay and WriteQueue corrects the count. If nothing could be decrypted, there are no records and
// the result is empty.
std::optional<Bytes> SalvageQueue(const Bytes& bytes, const Context& ctx,
                                  std::vector<Finding>* dropped) {
  const Queue queue = ReadQueue(bytes, ctx);
  for (const Finding& f : queue.findings) {
    dropped->push_back({f.offset, "dropped: " + f.what});
  }
  if (queue.records.empty()) return std::nullopt;
  return WriteQueue(queue.records, ctx);
}

// --- chn.as / eng.as ---------------------------------------------------------

std::optional<Bytes> DecryptStrings(const Bytes& bytes, const Context& ctx) {
  Key key;
  crypted::StringFileKey(key);
  return ctx.cipher.Decrypt(bytes, key);
}

// Asks only whether decryption succeeds; the plain bytes are not looked at.
std::vector<Finding> CheckStrings(const Bytes& bytes, const Context& ctx) {
  // The reader creates a missing file empty; that is no damage.
  if (bytes.empty() || DecryptStrings(bytes, ctx)) return {};
  return {{0, ctx.cipher.available() ? "the file does not decrypt"
                                     : "no cipher to decrypt the file with"}};
}

// --- Family files ------------------------------------------------------------

std::vector<Finding> CheckFamily(const Bytes& bytes) {
  if (bytes.size() < family::kStampSize) {
    return {{0, "torn stamp: " + std::to_string(bytes.size()) + " of 8 bytes"}};
  }
  const uint64_t stamp = Load64(bytes.data());
  const uint64_t now = family::CurrentStamp();
  // Tested before the subtraction below, which is unsigned and would wrap for a stamp in the past.
  // The outcome depends on the clock: a file faulted now may pass later.
  if (stamp <= now) return {};
  return {{0, "stamp in the future: " + std::to_string(stamp - now) +
                  " seconds past now"}};
}

// Seconds from 1601-01-01, the stamp's start, to 1970-01-01.
constexpr uint64_t kStampToUnix = 11644473600u;

Json DecodeFamily(const Bytes& bytes, bool forDump) {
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

std::optional<Bytes> EncodeFamily(const Json& content) {
  uint64_t stamp = 0;
  if (!Number(content, "stamp", &stamp) || !content.contains("data") ||
      !content["data"].is_string()) {
    return std::nullopt;
  }
  std::optional<Bytes> data = FromHex(content["data"].get<std::string>());
  if (!data) return std::nullopt;
  Bytes out;
  // Low word first, as Load64 reads it: a stamp of 0x100000002 is written as 02 00 00 00 01 00 00
  // 00.
  Append32(&out, static_cast<uint32_t>(stamp));
  Append32(&out, static_cast<uint32_t>(stamp >> 32));
  out.insert(out.end(), data->begin(), data->end());
  return out;
}

}  // namespace

// --- The kinds
// -----------------------------------------------------------------

Kind KindOf(const std::string& relative) {
  // The path must be '/' separated, as ListFiles gives it; only its case is folded here.
  std::string path = relative;
  for (char& c : path) c = static_cast<char>(std::tolower(c));
  const struct {
    std::u16string pattern;
    Kind kind;
  } known[] = {
      {buddy::kBuddyFilePath, Kind::kBuddies},
      {dirblock::kBlockPathPattern, Kind::kBlock},
      {dirblock::kGameInfoPath, Kind::kInfo},
      {dirblock::kSvrInfoPath, Kind::kInfo},
      {account::kAccountListFile, Kind::kAccounts},
      {kLoginSettingsPattern, Kind::kLoginSettings},
      {account::kInfoFile, Kind::kInfoSettings},
      {crypted::kRecordQueuePath, Kind::kRecordQueue},
      {crypted::kChnFilePath, Kind::kStringFile},
      {crypted::kEngFilePath, Kind::kStringFile},
      {family::kFamilyFilePattern, Kind::kFamily},
      {family::kPositionFile, Kind::kFamily},
  };
  // The first pattern that matches decides, so a new entry that overlaps another has to stand in
  // the right order.
  for (const auto& entry : known) {
    if (MatchesPattern(path, entry.pattern)) return entry.kind;
  }
  return Kind::kOther;
}

const char* KindName(Kind kind) { return EntryOf(kind).name; }

std::optional<Kind> KindNamed(const std::string& name) {
  for (const KindEntry& entry : kKinds) {
    if (name == entry.name) return entry.kind;
  }
  // Names are compared exactly, case included.
  return std::nullopt;
}

Share ShareOf(Kind kind) { return EntryOf(kind).share; }

uint64_t SizeLimitOf(Kind kind) { return EntryOf(kind).sizeLimit; }

Refusal TakeRefusal() { return std::exchange(lastRefusal, Refusal{}); }

// Tells whether the whole content goes through the Context's cipher. A settings file with a
// protected password does not count, as the rest of it is plain.
bool IsEncrypted(Kind kind) {
  return kind == Kind::kRecordQueue || kind == Kind::kStringFile;
}

// An empty result means nothing wrong was found. For the settings kinds and kOther no check is
// made, so it says nothing about their contents.
std::vector<Finding> Check(Kind kind, const Bytes& bytes, const Context& ctx) {
  switch (kind) {
    case Kind::kBuddies:
      return CheckBuddies(bytes);
    case Kind::kBlock:
      return CheckLength(bytes, kBlockLayout);
    case Kind::kInfo:
      return CheckLength(bytes, kInfoLayout);
    case Kind::kAccounts:
      return CheckAccounts(bytes);
    case Kind::kRecordQueue:
      return ReadQueue(bytes, ctx).findings;
    case Kind::kStringFile:
      return CheckStrings(bytes, ctx);
    case Kind::kFamily:
      return CheckFamily(bytes);
    case Kind::kLoginSettings:
    case Kind::kInfoSettings:
    case Kind::kOther:
      return {};
  }
  return {};
}

Json Decode(Kind kind, const Bytes& bytes, const Context& ctx, bool forDump) {
  switch (kind) {
    case Kind::kBuddies:
      return DecodeBuddies(bytes);
    case Kind::kBlock:
      return DecodeBlock(bytes);
    case Kind::kInfo:
      return DecodeInfo(bytes);
    case Kind::kAccounts:
      return DecodeAccounts(bytes, forDump);
    case Kind::kLoginSettings:
    case Kind::kInfoSettings:
      return DecodeSettings(bytes, ctx, forDump);
    case Kind::kRecordQueue:
      return DecodeQueue(bytes, ctx);
    case Kind::kStringFile: {
      if (bytes.empty()) return nullptr;
      const std::optional<Bytes> plain = DecryptStrings(bytes, ctx);
      if (!plain) return nullptr;
      return {{"plain", ToHex(plain->data(), plain->size())}};
    }
    case Kind::kFamily:
      return DecodeFamily(bytes, forDump);
    case Kind::kOther:
      return nullptr;
  }
  return nullptr;
}

std::optional<Bytes> Encode(Kind kind, const Json& content,
                            const Context& ctx) {
  // The encoders look up members by key, so anything but an object is refused once, here.
  if (!content.is_object()) return std::nullopt;
  switch (kind) {
    case Kind::kBuddies:
      return EncodeBuddies(content);
    case Kind::kBlock:
      return EncodeBlock(content);
    case Kind::kInfo:
      return EncodeInfo(content);
    case Kind::kAccounts:
      return EncodeAccounts(content);
    case Kind::kLoginSettings:
    case Kind::kInfoSettings:
      return EncodeSettings(content);
    case Kind::kRecordQueue:
      return EncodeQueue(content, ctx);
    case Kind::kStringFile: {
      if (!content.contains("plain") || !content["plain"].is_string()) {
        return std::nullopt;
      }
      std::optional<Bytes> plain = FromHex(content["plain"].get<std::string>());
      if (!plain) return std::nullopt;
      Key key;
      crypted::StringFileKey(key);
      return ctx.cipher.Encrypt(*plain, key);
    }
    case Kind::kFamily:
      return EncodeFamily(content);
    case Kind::kOther:
      return std::nullopt;
  }
  return std::nullopt;
}

// Call it only for a file in which Check found something: the account branch takes the first
// finding without testing that there is one. Notes are added to dropped, and an empty result means
// that nothing could be kept.
std::optional<Bytes> Salvage(Kind kind, const Bytes& bytes, const Context& ctx,
                             std::vector<Finding>* dropped) {
  switch (kind) {
    case Kind::kBuddies:
      return SalvageBuddies(bytes, dropped);
    case Kind::kBlock:
      return SalvageLength(bytes, kBlockLayout, dropped);
    case Kind::kInfo:
      return SalvageLength(bytes, kInfoLayout, dropped);
    case Kind::kAccounts: {
      // Rounds down to whole slots: two slots and 3 stray bytes keep the two slots. A file shorter
      // than one slot leaves nothing.
      const size_t whole = bytes.size() - bytes.size() % kSlotSize;
      dropped->push_back({whole, CheckAccounts(bytes).front().what});
      if (whole == 0) return std::nullopt;
      return Bytes(bytes.begin(), bytes.begin() + whole);
    }
    case Kind::kRecordQueue:
      return SalvageQueue(bytes, ctx, dropped);
    default:
      // A file with no whole part to keep goes whole.
      for (const Finding& f : Check(kind, bytes, ctx)) {
        dropped->push_back({f.offset, "file dropped: " + f.what});
      }
      return std::nullopt;
  }
}

// Writes two lower-case digits for each byte, high half first: 0x1f gives "1f".
std::string ToHex(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// Takes digits of either case. An odd length or a foreign character, a space included, gives
// nothing, while empty text gives an empty Bytes, so callers can tell the two apart.
std::optional<Bytes> FromHex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "1F" the halves are 1 and 15, which gives 1 * 16 + 15 = 31.
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return out;
}

}  // namespace storectl
