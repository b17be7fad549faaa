// Per-user data protection through CryptProtectData / CryptUnprotectData.
#include "platform/protect.h"

#include "platform/win32/system_calls.h"

namespace lobbystore::platform {
namespace {

namespace sys = win32::sys;

bool Run(bool protect, const void* data, uint32_t size,
         std::vector<uint8_t>* out) {
  if (out == nullptr || (data == nullptr && size != 0)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The system wants a buffer even for no bytes.
  static BYTE nothing = 0;
  DATA_BLOB in;
  in.cbData = size;
  in.pbData =
      size == 0 ? &nothing : static_cast<BYTE*>(const_cast<void*>(data));
  DATA_BLOB result = {};
  const BOOL ok =
      protect ? sys::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                                      CRYPTPROTECT_UI_FORBIDDEN, &result)
              : sys::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                        CRYPTPROTECT_UI_FORBIDDEN, &result);
  if (!ok) return false;
  out->assign(result.pbData, result.pbData + result.cbData);
  // The clear bytes do not linger in the freed block.
  if (!protect) SecureZeroMemory(result.pbData, result.cbData);
  LocalFree(result.pbData);
  return true;
}

}  // namespace

bool ProtectForUser(const void* data, uint32_t size,
                    std::vector<uint8_t>* out) {
  return Run(true, data, size, out);
}

bool UnprotectForUser(const void* data, uint32_t size,
                      std::vector<uint8_t>* out) {
  return Run(false, data, size, out);
}

}  // namespace lobbystore::platform
