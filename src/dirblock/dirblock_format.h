// Byte layout of the directory-server block files, shared by the storage
// object and the tools that read the files. All numbers are little-endian.
//
//   block file  Config\Dynamic\DirBlock\<id>.dat
//               Id, Word1, Word2, Length (4 bytes each), then Length bytes
//   info file   Config\Dynamic\GameInfo.dat, Config\Dynamic\SvrInfo.dat
//               a 16-byte hash, a 4-byte length, then that many bytes
#ifndef LOBBYSTORE_DIRBLOCK_DIRBLOCK_FORMAT_H_
#define LOBBYSTORE_DIRBLOCK_DIRBLOCK_FORMAT_H_

#include <cstdint>

namespace lobbystore::dirblock {

inline constexpr char16_t kBlockFolder[] = u"Config\\Dynamic\\DirBlock";
inline constexpr char16_t kBlockPathPattern[] =
    u"Config\\Dynamic\\DirBlock\\%u.dat";
inline constexpr char16_t kGameInfoPath[] = u"Config\\Dynamic\\GameInfo.dat";
inline constexpr char16_t kSvrInfoPath[] = u"Config\\Dynamic\\SvrInfo.dat";

inline constexpr uint32_t kBlockHeaderSize = 16;
inline constexpr uint32_t kBlockLengthOffset = 12;
// A block's hash: the 16 bytes after Id, Word1 and Word2.
inline constexpr uint32_t kBlockHashOffset = 12;
inline constexpr uint32_t kHashSize = 16;

inline constexpr uint32_t kInfoHashSize = 16;
inline constexpr uint32_t kInfoLengthOffset = 16;
inline constexpr uint32_t kInfoHeaderSize = 20;

}  // namespace lobbystore::dirblock

#endif  // LOBBYSTORE_DIRBLOCK_DIRBLOCK_FORMAT_H_
