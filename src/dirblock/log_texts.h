// The log lines of the directory-server block storage, shared by the block
// files and the information files.
#ifndef LOBBYSTORE_DIRBLOCK_LOG_TEXTS_H_
#define LOBBYSTORE_DIRBLOCK_LOG_TEXTS_H_

namespace lobbystore::dirblock_log {

inline constexpr char16_t kSavingBlock[] = u"保存目录树Block, ID=%u Len=%d";
inline constexpr char16_t kOverwriting[] =
    u"创建文件进行写入, 已存在, 准备覆盖:%s";
inline constexpr char16_t kCreatingNew[] =
    u"创建文件进行写入, 没有同名文件, 新建一个:%s";
inline constexpr char16_t kCreateFailed[] =
    u"创建输出文件出错 FilePath:%s ErrorCode:%u";
inline constexpr char16_t kWriteFailed[] =
    u"写入文件出错 Handle:%u ErrorCode:%u";
inline constexpr char16_t kCloseFailed[] =
    u"关闭文件出错 Handle:%u ErrorCode:%u";
inline constexpr char16_t kBlockSaveFailed[] =
    u"something wrong when writing dir tree block data to file.";
inline constexpr char16_t kDeleteFailed[] = u"cannot delete the file %s";
inline constexpr char16_t kReadingBlock[] = u"读取目录树Block, ID=%u";
inline constexpr char16_t kReadingBlockHash[] = u"读取目录树Block Hash, ID=%u";
inline constexpr char16_t kOpeningExisting[] = u"打开文件进行读取, 存在:%s";
inline constexpr char16_t kOpeningMissing[] =
    u"打开文件进行读取, 文件不存在:%s";
inline constexpr char16_t kOpenFailed[] =
    u"打开文件进行读取出错 FilePath:%s ErrorCode:%u";
inline constexpr char16_t kReadFailed[] =
    u"读取文件出错 Handle:%u ErrorCode:%u";
inline constexpr char16_t kBlockMemory[] = u"wexel 申请dir内存空间 %d %d";
inline constexpr char16_t kReadDone[] = u"读取成功";
inline constexpr char16_t kSeekFailed[] =
    u"Step file pointer error: Handle:%u ErrorCode:%u";

}  // namespace lobbystore::dirblock_log

#endif  // LOBBYSTORE_DIRBLOCK_LOG_TEXTS_H_
