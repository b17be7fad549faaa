#include "module/create_object.h"

#include <new>
#include <type_traits>

#include "account/account_data_storage.h"
#include "buddy/buddy_server_data_storage.h"
#include "crypted/ad_index_encryptor.h"
#include "crypted/as_file_reader.h"
#include "crypted/si_record_storage.h"
#include "dirblock/dir_server_block_data_storage.h"
#include "family/family_info_reader.h"
#include "family/family_info_writer.h"
#include "files/file_writer.h"
#include "files/text_file_reader.h"

namespace lobbystore {
namespace {

// The class list's row and the class must agree on the interface and id.
template <typename T, typename Interface, uint32_t kId>
void* Make() {
  static_assert(std::is_same_v<typename T::InterfaceType, Interface>);
  static_assert(T::kId == kId);
  T* object = new (std::nothrow) T();
  if (object == nullptr) return nullptr;
  return static_cast<Interface*>(object);
}

}  // namespace

void* MakeStorageObject(uint32_t classId) {
  switch (classId) {
#define LOBBYSTORE_MAKE(name, id, slotCount) \
  case k##name##Id:                          \
    return Make<name, I##name, k##name##Id>();
    LOBBYSTORE_CLASSES(LOBBYSTORE_MAKE)
#undef LOBBYSTORE_MAKE
    default:
      return nullptr;
  }
}

}  // namespace lobbystore

extern "C" LS_EXPORT void* LS_CDECL CreateObject(uint32_t classId) {
  return lobbystore::MakeStorageObject(classId);
}
