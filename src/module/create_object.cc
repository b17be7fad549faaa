/*
 * Maps a class id to a new storage object and hands it out as an untyped interface pointer. The
 * exported CreateObject only forwards to MakeStorageObject, whose switch picks the class that Make
 * builds. Nothing here keeps the object, so ending it is up to whoever receives the pointer.
 */
#include "module/create_object.h"

#include <new>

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

template <typename T>
void* Make() {
  T* object = new (std::nothrow) T();
  if (object == nullptr) return nullptr;
  // The cast has to come before the pointer turns into void*, which carries no type to adjust
  // from; the caller must receive the address of the interface part.
  return static_cast<typename T::InterfaceType*>(object);
}

}  // namespace

void* MakeStorageObject(uint32_t classId) {
  switch (classId) {
    case kAdIndexEncryptorId:
      return Make<AdIndexEncryptor>();
    case kBuddyServerDataStorageId:
      return Make<BuddyServerDataStorage>();
    case kDirServerBlockDataStorageId:
      return Make<DirServerBlockDataStorage>();
    case kAccountDataStorageId:
      return Make<AccountDataStorage>();
    case kSiRecordStorageId:
      return Make<SiRecordStorage>();
    case kAsFileReaderId:
      return Make<AsFileReader>();
    case kFamilyInfoReaderId:
      return Make<FamilyInfoReader>();
    case kTextFileReaderId:
      return Make<TextFileReader>();
    case kFamilyInfoWriterId:
      return Make<FamilyInfoWriter>();
    case kFileWriterId:
      return Make<FileWriter>();
    default:
      return nullptr;
  }
}

}  // namespace lobbystore

extern "C" LS_EXPORT void* LS_CDECL CreateObject(uint32_t classId) {
  return lobbystore::MakeStorageObject(classId);
}
