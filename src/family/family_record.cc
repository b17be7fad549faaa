/*
 * Supplies the time stamp and file path that the family record's reader and writer both use, so
 * that the two agree.
 */
#include "family/family_record.h"

#include "frame/paths.h"
#include "frame/text.h"
#include "platform/platform.h"

namespace lobbystore::family {

uint64_t CurrentStamp() {
  uint64_t seconds = 0;
  if (!platform::FileTimeSeconds(&seconds)) return 0;
  return seconds;
}

bool FamilyFilePath(const LogSwitch* owner, int32_t familyId, char16_t* full) {
  // The pattern's 33 characters plus 10 make 43, which must stay below kPathCapacity; the longest
  // nonnegative id, 2147483647, gives a path of 41.
  if (static_cast<int32_t>(TextLength(kFamilyFilePattern)) + kIdDigitsRoom >=
      kPathCapacity) {
    return false;
  }
  char16_t relative[kPathCapacity] = {};
  SmartStringFormat(owner, relative, kPathCapacity - 1, 0, kFamilyFilePattern,
                    familyId);
  for (int i = 0; i < kPathCapacity; ++i) full[i] = 0;
  return ResolveDataPath(relative, full, kPathCapacity) != 0;
}

}  // namespace lobbystore::family
