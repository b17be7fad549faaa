#include "frame/file_log.h"

#include "frame/paths.h"

namespace lobbystore {

platform::File OpenForReadingLogged(const LogSwitch& log,
                                    const char16_t* fullPath,
                                    const ReadOpenTexts& texts) {
  // The open comes first, so that a file that is there costs no extra look;
  // the lines are those of a look before the open.
  platform::File file = platform::File::Open(
      fullPath, platform::Access::kRead, platform::Share::kNone,
      platform::Disposition::kOpenExisting);
  if (file.IsOpen()) {
    LogInfo(log, texts.existing, fullPath);
    return file;
  }
  const uint32_t error = platform::LastError();
  if (!DataPathExists(fullPath)) {
    LogInfo(log, texts.missing, fullPath);
    return file;
  }
  LogInfo(log, texts.existing, fullPath);
  LogError(log, texts.failed, fullPath, error);
  platform::SetLastError(error);
  return file;
}

}  // namespace lobbystore
