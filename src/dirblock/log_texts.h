// The log lines of the directory-server block storage, shared by the block
// files and the information files; the lines of file calls that other
// subsystems make too are in frame/file_log.h.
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
inline constexpr char16_t kBlockSaveFailed[] =
    u"something wrong when writing dir tree block data to file.";
inline constexpr char16_t kReplaceFailed[] =
    u"cannot replace the file %s ErrorCode:%u";
inline constexpr char16_t kReadingBlock[] = u"读取目录树Block, ID=%u";
inline constexpr char16_t kReadingBlockHash[] = u"读取目录树Block Hash, ID=%u";
inline constexpr char16_t kBlockMemory[] = u"wexel 申请dir内存空间 %d %d";
inline constexpr char16_t kReadDone[] = u"读取成功";

}  // namespace lobbystore::dirblock_log

#endif  // LOBBYSTORE_DIRBLOCK_LOG_TEXTS_H_
