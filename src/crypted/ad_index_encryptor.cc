#include "crypted/ad_index_encryptor.h"

#include "frame/host_services.h"
#include "frame/paths.h"
#include "frame/text.h"
#include "frame/whole_file.h"

namespace lobbystore {

AdIndexEncryptor::AdIndexEncryptor() {
  crypted::CopyKeyBytes(crypted::kAdIndexKeyText, key_, crypted::kKeyLength);
}

AdIndexEncryptor::~AdIndexEncryptor() {
  file_.Close();
  ReleaseDataCipher(cipher_);
  cipher_ = nullptr;
  FreeBlockAndClear(&plainBuffer_);
  FreeBlockAndClear(&cipherBuffer_);
}

uint32_t AdIndexEncryptor::ReadPlainFile(const char16_t* path) {
  if (path == nullptr) return 0;
  // The caller's path as it comes: a relative one is relative to the
  // process's current folder.
  file_ = platform::File::Open(path, platform::Access::kRead,
                               platform::Share::kNone,
                               platform::Disposition::kOpenExisting);
  if (!file_.IsOpen()) return 0;
  uint32_t plainLength = 0;
  uint64_t size = 0;
  // A file that is not read whole is never encrypted: its encrypted part
  // would replace all of it.
  if (file_.Size(&size) && size > 0 && size <= UINT32_MAX) {
    const uint32_t wanted = static_cast<uint32_t>(size);
    FreeBlockAndClear(&plainBuffer_);
    plainBuffer_ = AllocateZeroedBlock(this, wanted);
    uint32_t got = 0;
    if (plainBuffer_ != nullptr && file_.Read(plainBuffer_, wanted, &got) &&
        got == wanted) {
      plainLength = got;
    }
  }
  file_.Close();
  return plainLength;
}

uint32_t AdIndexEncryptor::EncryptPlain(uint32_t plainLength) {
  if (cipher_ == nullptr) cipher_ = CreateDataCipher(this);
  if (cipher_ == nullptr) return 0;
  // The cipher stays held until the next encrypt step or the object's end.
  if (plainLength == 0) return 0;
  uint32_t encryptedLength = cipher_->GetOutputSize(plainLength);
  if (encryptedLength < plainLength) encryptedLength = 0;  // wrapped
  if (encryptedLength > 0 && plainBuffer_ != nullptr) {
    FreeBlockAndClear(&cipherBuffer_);
    cipherBuffer_ = AllocateZeroedBlock(this, encryptedLength);
  }
  if (encryptedLength > 0 && plainBuffer_ != nullptr &&
      cipherBuffer_ != nullptr) {
    uint32_t outputLength = encryptedLength;
    // A failed call leaves the block unfilled; it must never replace the
    // caller's file.
    if (cipher_->Encrypt(plainBuffer_, plainLength, key_, cipherBuffer_,
                         &outputLength) == 0) {
      encryptedLength = 0;
    }
  } else {
    encryptedLength = 0;
  }
  ReleaseDataCipher(cipher_);
  cipher_ = nullptr;
  return encryptedLength;
}

bool AdIndexEncryptor::ReplaceWithEncrypted(const char16_t* path,
                                            uint32_t encryptedLength) {
  bool replaced = false;
  if (cipherBuffer_ != nullptr && encryptedLength > 0) {
    // The caller's file is only ever replaced whole, by a complete and
    // flushed encrypted copy written beside it.
    replaced = ReplaceWholeFile(path, cipherBuffer_, encryptedLength);
  }
  FreeBlockAndClear(&cipherBuffer_);
  return replaced;
}

int32_t LS_CALL AdIndexEncryptor::EncryptFileInPlace(const char16_t* path) {
  // Only what this call reads and encrypts is ever written.
  FreeBlockAndClear(&plainBuffer_);
  FreeBlockAndClear(&cipherBuffer_);
  const uint32_t plainLength = ReadPlainFile(path);
  const uint32_t encryptedLength = EncryptPlain(plainLength);
  FreeBlockAndClear(&plainBuffer_);
  return ReplaceWithEncrypted(path, encryptedLength) ? 1 : 0;
}

}  // namespace lobbystore
