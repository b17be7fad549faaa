// Arbitrary text as a stored proxy password: the decoding (mark, Base64,
// per-user unprotect) must fail cleanly or give a terminated field, and a
// password protected here must come back as it was, cut to the field.
//
// Input: the choices from the end (fuzz_input.h), then UTF-16LE units from
// the front: the stored text. The text may first be put in protected form,
// or only get its mark, so that the decoder's later steps see fuzzed bytes
// too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "account/proxy_settings.h"
#include "fuzz_input.h"
#include "memory_host.h"
#include "platform/protect.h"

namespace {

namespace account = lobbystore::account;
constexpr size_t kField = account::kFieldCapacity;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::u16string Recovered(const std::u16string& stored) {
  char16_t out[kField];
  for (char16_t& c : out) c = 0x5A5A;
  account::RecoverPassword(stored.c_str(), out);
  size_t length = 0;
  while (length < kField && out[length] != 0) ++length;
  Check(length < kField);
  return std::u16string(out, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The per-user key is made in memory, never in the home.
  fuzz::UseMemoryHost();
  FuzzedDataProvider input(data, size);
  const bool protect = input.ConsumeBool();
  const bool markOnly = input.ConsumeBool();
  std::u16string text = fuzz::TakeUtf16Rest(input);
  text = text.c_str();

  if (protect) {
    // A password protected here comes back as it was, cut to the field.
    const std::u16string stored = account::ProtectPassword(text);
    Check(text.empty() == stored.empty());
    if (!stored.empty()) {
      Check(account::IsProtectedForm(stored.c_str()));
      Check(Recovered(stored) == text.substr(0, kField - 1));
    }
    return 0;
  }
  const std::u16string stored =
      markOnly ? account::kProtectedMark + text : text;
  const std::u16string password = Recovered(stored);
  if (!account::IsProtectedForm(stored.c_str())) {
    // Any other text is a password kept in the clear by an older client.
    Check(password == stored.substr(0, kField - 1));
  }

  // The unprotect step on the raw bytes.
  std::vector<uint8_t> clear;
  lobbystore::platform::UnprotectForUser(data, static_cast<uint32_t>(size),
                                         &clear);
  return 0;
}
