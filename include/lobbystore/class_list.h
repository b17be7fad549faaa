/** \file
    The ten storage classes as a host sees them: id, name and the number of
    interface slots (object head, own operations and the destructor). Plain
    C, so that a host in C can walk it. */
#ifndef LOBBYSTORE_CLASS_LIST_H_
#define LOBBYSTORE_CLASS_LIST_H_

#include <stdint.h>

/** One storage class. */
typedef struct LobbystoreClassInfo {
  uint32_t id;      /**< The class id CreateObject takes. */
  const char* name; /**< The class's name. */
  int slotCount;    /**< Slots of its table, Destroy included. */
} LobbystoreClassInfo;

/** Classes in kLobbystoreClasses. */
enum { kLobbystoreClassCount = 10 };

/** Every class, in the order of the class table. */
static const LobbystoreClassInfo kLobbystoreClasses[kLobbystoreClassCount] = {
    {0x5000004u, "AdIndexEncryptor", 5},
    {0xF500C001u, "BuddyServerDataStorage", 9},
    {0x500A002u, "DirServerBlockDataStorage", 13},
    {0x500A001u, "AccountDataStorage", 11},
    {0x5000003u, "SiRecordStorage", 6},
    {0x500B001u, "AsFileReader", 8},
    {0x5009001u, "FamilyInfoReader", 8},
    {0x5000001u, "TextFileReader", 9},
    {0x5009002u, "FamilyInfoWriter", 6},
    {0x5000002u, "FileWriter", 11},
};

#endif  // LOBBYSTORE_CLASS_LIST_H_
