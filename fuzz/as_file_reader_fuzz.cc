// AsFileReader on string files of the input's bytes, with the pass-through
// cipher (the bytes are the plain data) and with the real AES-GCM (the
// input encrypted under the class's key, whole or with one byte damaged).
// The data handed out must be the plain bytes exactly, or nothing for a
// file that does not decrypt; every block goes back at Uninitialize.
//
// Input: the choices and the damaged position from the end (fuzz_input.h),
// the plain bytes from the front.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crypted/key_texts.h"
#include "crypted_files_common.h"
#include "fuzz_input.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"

namespace {

// The reader's key: 15 bytes of its text and a zero.
constexpr int kAsKeyBytes = 15;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ExeFolder folder;
  static const std::vector<uint8_t> key =
      fuzz::KeyOf(lobbystore::crypted::kAsFileKeyText, kAsKeyBytes);
  FuzzedDataProvider input(data, size);
  const bool realCipher = input.ConsumeBool();
  // With the real cipher: the input encrypted first, then one byte of it
  // damaged.
  const bool encrypt = input.ConsumeBool();
  const bool damage = input.ConsumeBool();
  const bool eng = input.ConsumeBool();  // eng.as instead of chn.as
  const uint8_t damagedAt = input.ConsumeIntegral<uint8_t>();
  const std::vector<uint8_t> plain = fuzz::TakeRest(input);
  hostkit_cipher_pass_through(realCipher ? 0 : 1);

  std::vector<uint8_t> file = plain;
  bool decrypts = !realCipher;
  if (realCipher && encrypt) {
    fuzz::Check(fuzz::Cipher(true, plain, key, &file));
    decrypts = true;
    if (damage) {
      file[damagedAt % file.size()] ^= 0x80;
      decrypts = false;
    }
  }
  const std::string chn = folder.Path("config/Original/chn.as");
  const std::string engPath = folder.Path("config/Original/eng.as");
  fuzz::PutFile(eng ? engPath : chn, file);
  // The other file is missing, and is made empty by the read.
  fuzz::memory_fs::Remove(eng ? chn : engPath);

  auto* reader = static_cast<lobbystore::IAsFileReader*>(
      CreateObject(lobbystore::kAsFileReaderId));
  fuzz::Check(reader->Initialize() == 1);
  for (int pass = 0; pass < 2; ++pass) {
    // The second call hands out the slot the first one filled.
    uint32_t length = 0xA5A5A5A5;
    const uint8_t* got =
        eng ? reader->GetEngData(&length) : reader->GetChnData(&length);
    if (decrypts) {
      fuzz::Check(
          got != nullptr && length == plain.size() &&
          (plain.empty() || std::memcmp(got, plain.data(), plain.size()) == 0));
    } else {
      fuzz::Check(got == nullptr && length == 0);
    }
    uint32_t otherLength = 0xA5A5A5A5;
    const uint8_t* other = eng ? reader->GetChnData(&otherLength)
                               : reader->GetEngData(&otherLength);
    // An empty file is no AES-GCM output; passed through it is empty data.
    fuzz::Check(otherLength == 0 && (realCipher ? other == nullptr : true));
  }
  reader->Uninitialize();
  reader->Release();
  fuzz::Check(hostkit_alloc_live_blocks() == 0 &&
              hostkit_cipher_live_objects() == 0);
  return 0;
}
