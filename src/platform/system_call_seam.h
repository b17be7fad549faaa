// The backend's system-call table by name, after SQLite's xSetSystemCall /
// xGetSystemCall / xNextSystemCall: replace one entry (null puts the
// system's own back), read its current pointer, or walk the names (null
// gives the first; null after the last). The pointer must have the entry's
// own type. The test seam (platform/testing/test_seam.h) builds on it.
#ifndef LOBBYSTORE_PLATFORM_SYSTEM_CALL_SEAM_H_
#define LOBBYSTORE_PLATFORM_SYSTEM_CALL_SEAM_H_

namespace lobbystore::platform::seam {

using AnyCall = void (*)();
bool SetSystemCall(const char* name, AnyCall call);
AnyCall GetSystemCall(const char* name);
const char* NextSystemCall(const char* name);

}  // namespace lobbystore::platform::seam

#endif  // LOBBYSTORE_PLATFORM_SYSTEM_CALL_SEAM_H_
