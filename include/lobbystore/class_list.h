/** \file
    The storage classes as a host sees them: id, name and the number of
    interface slots (object head, own operations and the destructor). Plain
    C, so that a host in C can walk it. */
#ifndef LOBBYSTORE_CLASS_LIST_H_
#define LOBBYSTORE_CLASS_LIST_H_

#include <stdint.h>

/** The one list of the classes, in the order of the class table: X(name,
    id, slotCount) for each. The class ids of abi.h, kLobbystoreClasses and
    the library's factory all follow from it; the class's interface is
    I<name>, its id k<name>Id.
    \hideinitializer */
#define LOBBYSTORE_CLASSES(X)                  \
  X(AdIndexEncryptor, 0x5000004u, 5)           \
  X(BuddyServerDataStorage, 0xF500C001u, 9)    \
  X(DirServerBlockDataStorage, 0x500A002u, 13) \
  X(AccountDataStorage, 0x500A001u, 11)        \
  X(SiRecordStorage, 0x5000003u, 6)            \
  X(AsFileReader, 0x500B001u, 8)               \
  X(FamilyInfoReader, 0x5009001u, 8)           \
  X(TextFileReader, 0x5000001u, 9)             \
  X(FamilyInfoWriter, 0x5009002u, 6)           \
  X(FileWriter, 0x5000002u, 11)

/** One storage class. */
typedef struct LobbystoreClassInfo {
  uint32_t id;      /**< The class id CreateObject takes. */
  const char* name; /**< The class's name. */
  int slotCount;    /**< Slots of its table, Destroy included. */
} LobbystoreClassInfo;

/** One row of kLobbystoreClasses. */
#define LOBBYSTORE_CLASS_INFO(name, id, slotCount) {id, #name, slotCount},

/** Every class, in the order of the class table. */
static const LobbystoreClassInfo kLobbystoreClasses[] = {
    LOBBYSTORE_CLASSES(LOBBYSTORE_CLASS_INFO)};

#undef LOBBYSTORE_CLASS_INFO

/** Classes in kLobbystoreClasses. */
enum {
  kLobbystoreClassCount =
      sizeof(kLobbystoreClasses) / sizeof(kLobbystoreClasses[0])
};

#endif  // LOBBYSTORE_CLASS_LIST_H_
