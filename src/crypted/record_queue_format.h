// Byte layout of the encrypted files, shared by the storage objects and the
// tools that read the files.
//
//   SIStorg.dat   a plain 4-byte header (record count + kCountOffset), then
//                 the cipher's output for the records back to back; each
//                 record is RecordSize, RecordType, EntryCount (4 bytes
//                 each, little-endian), then EntryCount entries
//   chn.as/eng.as the cipher's output for the whole plain contents
#ifndef LOBBYSTORE_CRYPTED_RECORD_QUEUE_FORMAT_H_
#define LOBBYSTORE_CRYPTED_RECORD_QUEUE_FORMAT_H_

#include <cstdint>

#include "crypted/crypted_keys.h"

namespace lobbystore::crypted {

inline constexpr char16_t kRecordQueuePath[] = u"config\\Dynamic\\SIStorg.dat";
inline constexpr char16_t kChnFilePath[] = u"config\\Original\\chn.as";
inline constexpr char16_t kEngFilePath[] = u"config\\Original\\eng.as";

inline constexpr uint32_t kQueueHeaderSize = 4;
// The plain header holds the record count plus this.
inline constexpr uint32_t kCountOffset = 0x5349u;
inline constexpr uint32_t kRecordHeadSize = 12;
inline constexpr uint32_t kEntrySize = 2728;

// The string files' key area: only its first 15 bytes are taken from the
// key text; the last stays 0.
inline constexpr int kAsKeyBytesWritten = 15;

inline void RecordQueueKey(uint8_t (&key)[kKeyLength]) {
  CopyKeyBytes(kSiRecordKeyText, key, kKeyLength);
}

inline void StringFileKey(uint8_t (&key)[kKeyLength]) {
  for (uint8_t& byte : key) byte = 0;
  CopyKeyBytes(kAsFileKeyText, key, kAsKeyBytesWritten);
}

}  // namespace lobbystore::crypted

#endif  // LOBBYSTORE_CRYPTED_RECORD_QUEUE_FORMAT_H_
