#include "family/family_info_reader.h"

#include "family/family_record.h"
#include "frame/paths.h"
#include "platform/stdio_file.h"

namespace lobbystore {
namespace {

constexpr char16_t kAgeSection[] = u"AssnInfo";
constexpr char16_t kFamilyAgeKey[] = u"OrgUpdate";
constexpr char16_t kPositionAgeKey[] = u"JobUpdate";
constexpr int32_t kAgeDefaultHours = 24;

uint64_t StampFromBytes(const uint8_t (&bytes)[family::kStampSize]) {
  uint64_t stamp = 0;
  for (int i = family::kStampSize - 1; i >= 0; --i)
    stamp = (stamp << 8) | bytes[i];
  return stamp;
}

}  // namespace

FamilyInfoReader::FamilyInfoReader() {}

int32_t LS_CALL FamilyInfoReader::ReadPositionInfo(uint8_t* data,
                                                   uint32_t size) {
  if (data == nullptr || size == 0) return 0;
  char16_t full[kPathCapacity] = {};
  if (!ResolveDataPath(family::kPositionFile, full, kPathCapacity)) return 0;
  return ReadRecord(full, data, size, kPositionAgeKey);
}

int32_t LS_CALL FamilyInfoReader::ReadFamilyInfo(int32_t familyId,
                                                 uint8_t* data, uint32_t size) {
  if (data == nullptr || size == 0 || familyId < 0) return 0;
  char16_t full[kPathCapacity] = {};
  if (!family::FamilyFilePath(&log(), familyId, full)) return 0;
  return ReadRecord(full, data, size, kFamilyAgeKey);
}

int32_t LS_CALL FamilyInfoReader::SetConfigSource(ConfigSource* source) {
  configSource_ = source;
  return source != nullptr ? 1 : 0;
}

void LS_CALL FamilyInfoReader::ClearConfigSource() { configSource_ = nullptr; }

int32_t FamilyInfoReader::ReadRecord(const char16_t* fullPath, uint8_t* data,
                                     uint32_t size, const char16_t* ageKey) {
  platform::StdioFile file =
      platform::StdioFile::Open(fullPath, platform::StdioMode::kReadBinary);
  if (!file.IsOpen()) return 0;
  uint64_t length = 0;
  if (!file.Seek(0, platform::SeekOrigin::kEnd) || !file.Tell(&length) ||
      !file.Seek(0, platform::SeekOrigin::kBegin)) {
    return 0;
  }
  // In 64 bits: a size near 4 GiB must not wrap to the length of a small
  // file.
  if (length != uint64_t{size} + family::kStampSize) return 0;
  uint8_t stampBytes[family::kStampSize] = {};
  if (file.Read(stampBytes, family::kStampSize) != family::kStampSize) return 0;
  if (!IsRecent(StampFromBytes(stampBytes), ageKey)) return 0;
  // A short read (the file cut or failing after the length test) is not
  // the stored data, so it is no success.
  if (file.Read(data, size) != size) return 0;
  return 1;
}

// Recent when now - stamp, in wrapping unsigned 64-bit arithmetic, is at most
// hours * 3600 taken as a wrapping signed 32-bit product widened with its
// sign: a future stamp is never recent, negative hours admit every stamp.
bool FamilyInfoReader::IsRecent(uint64_t stamp, const char16_t* ageKey) {
  const uint64_t now = family::CurrentStamp();
  if (configSource_ == nullptr) return false;
  int32_t hours = 0;
  configSource_->GetConfigInt(kAgeSection, ageKey, &hours, kAgeDefaultHours);
  const int32_t allowedSeconds =
      static_cast<int32_t>(static_cast<uint32_t>(hours) * 3600u);
  const uint64_t allowed = static_cast<uint64_t>(int64_t{allowedSeconds});
  const uint64_t age = now - stamp;
  return age <= allowed;
}

}  // namespace lobbystore
