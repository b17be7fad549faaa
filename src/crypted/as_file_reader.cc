#include "crypted/as_file_reader.h"

#include <mutex>

#include "crypted/crypted_keys.h"
#include "frame/host_services.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "platform/platform.h"

namespace lobbystore {
namespace {

// Shared by every reader of the process. The first Initialize writes bytes
// 0 to 14, once for the process, since readers on other threads may be
// decrypting with it; byte 15 stays as the module was loaded, zero.
uint8_t keyArea[crypted::kKeyLength];
constexpr int kKeyAreaWritten = crypted::kAsKeyBytesWritten;
std::once_flag keyAreaFilled;

void FillKeyArea() {
  std::call_once(keyAreaFilled, [] {
    crypted::CopyKeyBytes(crypted::kAsFileKeyText, keyArea, kKeyAreaWritten);
  });
}

}  // namespace

AsFileReader::AsFileReader() {}

AsFileReader::~AsFileReader() {
  EmptySlots();
  ReleaseDataCipher(cipher_);
  cipher_ = nullptr;
}

int32_t LS_CALL AsFileReader::Initialize() {
  FillKeyArea();
  if (cipher_ == nullptr) cipher_ = CreateDataCipher(this);
  return cipher_ != nullptr ? 1 : 0;
}

uint8_t* LS_CALL AsFileReader::GetChnData(uint32_t* length) {
  return GetData(kChnFile, &chnData_, &chnLength_, length);
}

uint8_t* LS_CALL AsFileReader::GetEngData(uint32_t* length) {
  return GetData(kEngFile, &engData_, &engLength_, length);
}

void LS_CALL AsFileReader::Uninitialize() {
  EmptySlots();
  ReleaseDataCipher(cipher_);
  cipher_ = nullptr;
}

void AsFileReader::EmptySlots() {
  FreeBlock(chnData_);
  chnData_ = nullptr;
  chnLength_ = 0;
  FreeBlock(engData_);
  engData_ = nullptr;
  engLength_ = 0;
}

uint8_t* AsFileReader::GetData(const char16_t* relativePath, uint8_t** data,
                               uint32_t* dataLength, uint32_t* length) {
  if (length == nullptr) return nullptr;
  // A failed attempt leaves the slot null, so the next request tries again; a filled slot is
  // served without opening the file.
  if (*data == nullptr) Decrypt(relativePath, data, dataLength);
  *length = *dataLength;
  return *data;
}

void AsFileReader::Decrypt(const char16_t* relativePath, uint8_t** data,
                           uint32_t* dataLength) {
  char16_t path[kPathCapacity];
  if (!ResolveIntoCleared(relativePath, path)) return;
  // A missing file is created, empty.
  platform::File file = platform::File::Open(
      path, platform::Access::kRead, platform::Share::kRead,
      platform::Disposition::kOpenAlways);
  if (!file.IsOpen()) return;
  uint64_t size = 0;
  // A larger size would wrap in the narrowing below: 4294967297 would become 1.
  if (!file.Size(&size) || size > UINT32_MAX) return;
  const uint32_t fileSize = static_cast<uint32_t>(size);
  uint8_t* fileBlock = AllocateZeroedBlock(this, fileSize);
  if (fileBlock == nullptr) return;
  uint32_t got = 0;
  // Part of the file is not the file: nothing is decrypted from it.
  if (!file.Read(fileBlock, fileSize, &got) || got != fileSize) {
    FreeBlock(fileBlock);
    return;
  }
  file.Close();

  uint8_t* plain =
      cipher_ != nullptr ? AllocateZeroedBlock(this, got) : nullptr;
  if (plain != nullptr) {
    // Starts at the size of plain. A length above that after the call counts as failure, so a slot
    // never claims more bytes than its block holds.
    uint32_t plainLength = got;
    if (cipher_->Decrypt(fileBlock, got, keyArea, plain, &plainLength) != 0 &&
        plainLength <= got) {
      *data = plain;
      *dataLength = plainLength;
    } else {
      FreeBlock(plain);
      *data = nullptr;
      *dataLength = 0;
    }
  }
  FreeBlock(fileBlock);
}

}  // namespace lobbystore
