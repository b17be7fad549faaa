// AdIndexEncryptor as a round trip: a file of the input's bytes, encrypted
// in place, decrypts under the class's key to the input again; a call that
// fails (an empty file, a failing cipher) leaves the file as it was.
//
// Input: the choices from the end (fuzz_input.h), the file from the front.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypted/key_texts.h"
#include "crypted_files_common.h"
#include "fuzz_input.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ExeFolder folder;
  static const std::vector<uint8_t> key =
      fuzz::KeyOf(lobbystore::crypted::kAdIndexKeyText, 16);
  FuzzedDataProvider input(data, size);
  const bool realCipher = input.ConsumeBool();  // else the pass-through
  const bool failing =
      input.ConsumeBool();  // the cipher fails every encryption
  const std::vector<uint8_t> plain = fuzz::TakeRest(input);
  const std::string path = folder.Path("ADIndex.dat");
  fuzz::PutFile(path, plain);

  hostkit_cipher_pass_through(realCipher ? 0 : 1);
  hostkit_cipher_fail(failing ? 1 : 0, 0);
  auto* encryptor = static_cast<lobbystore::IAdIndexEncryptor*>(
      CreateObject(lobbystore::kAdIndexEncryptorId));
  const std::u16string wide(path.begin(), path.end());
  const int32_t result = encryptor->EncryptFileInPlace(wide.c_str());
  encryptor->Release();
  hostkit_cipher_fail(0, 0);

  std::vector<uint8_t> stored;
  fuzz::Check(fuzz::GetFile(path, &stored));
  const bool encrypts = !plain.empty() && !failing;
  fuzz::Check(result == (encrypts ? 1 : 0));
  if (encrypts) {
    std::vector<uint8_t> back;
    fuzz::Check(fuzz::Cipher(false, stored, key, &back) && back == plain);
  } else {
    fuzz::Check(stored == plain);
  }
  std::vector<uint8_t> work;
  fuzz::Check(
      !fuzz::GetFile(folder.Path("config/Dynamic/ADIndexT.tmp"), &work));
  fuzz::Check(hostkit_alloc_live_blocks() == 0 &&
              hostkit_cipher_live_objects() == 0);
  return 0;
}
