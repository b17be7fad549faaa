#include "frame/file_log.h"

#include "frame/paths.h"

namespace lobbystore {

platform::File OpenForReadingLogged(const LogSwitch& log,
                                    const char16_t* fullPath,
                                    const ReadOpenTexts& texts) {
  if (!DataPathExists(fullPath)) {
    LogInfo(log, texts.missing, fullPath);
    return platform::File();
  }
  LogInfo(log, texts.existing, fullPath);
  platform::File file = platform::File::Open(
      fullPath, platform::Access::kRead, platform::Share::kNone,
      platform::Disposition::kOpenExisting);
  if (!file.IsOpen()) {
    LogError(log, texts.failed, fullPath, platform::LastError());
  }
  return file;
}

}  // namespace lobbystore
