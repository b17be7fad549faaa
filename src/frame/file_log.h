// The log lines of the file calls that more than one subsystem makes, and
// the open-for-reading step that logs its way.
#ifndef LOBBYSTORE_FRAME_FILE_LOG_H_
#define LOBBYSTORE_FRAME_FILE_LOG_H_

#include "frame/log_switch.h"
#include "platform/platform.h"

namespace lobbystore {
namespace file_log {

inline constexpr char16_t kOpeningExisting[] = u"打开文件进行读取, 存在:%s";
inline constexpr char16_t kOpeningMissing[] =
    u"打开文件进行读取, 文件不存在:%s";
inline constexpr char16_t kOpenFailed[] =
    u"打开文件进行读取出错 FilePath:%s ErrorCode:%u";
inline constexpr char16_t kReadFailed[] =
    u"读取文件出错 Handle:%u ErrorCode:%u";
inline constexpr char16_t kWriteFailed[] =
    u"写入文件出错 Handle:%u ErrorCode:%u";
inline constexpr char16_t kCloseFailed[] =
    u"关闭文件出错 Handle:%u ErrorCode:%u";
inline constexpr char16_t kSeekFailed[] =
    u"Step file pointer error: Handle:%u ErrorCode:%u";

}  // namespace file_log

// The lines an open for reading writes: missing and existing take the path
// (progress level), failed the path and the error code (failure level).
struct ReadOpenTexts {
  const char16_t* missing;
  const char16_t* existing;
  const char16_t* failed;
};

inline constexpr ReadOpenTexts kReadOpenTexts = {file_log::kOpeningMissing,
                                                 file_log::kOpeningExisting,
                                                 file_log::kOpenFailed};

// Opens an existing file at a full path for reading without sharing. A
// missing file is only logged and gives a closed File; a file that exists
// but cannot be opened is logged as a failure.
platform::File OpenForReadingLogged(const LogSwitch& log,
                                    const char16_t* fullPath,
                                    const ReadOpenTexts& texts);

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_FILE_LOG_H_
