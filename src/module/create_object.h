// Object creation behind the library's one export.
#ifndef LOBBYSTORE_MODULE_CREATE_OBJECT_H_
#define LOBBYSTORE_MODULE_CREATE_OBJECT_H_

#include <cstdint>

namespace lobbystore {

// A new object of the class, as the pointer to its interface (its primary
// base, through which the host reaches every slot); null for an id outside
// the class table or when memory runs out.
void* MakeStorageObject(uint32_t classId);

}  // namespace lobbystore

#endif  // LOBBYSTORE_MODULE_CREATE_OBJECT_H_
