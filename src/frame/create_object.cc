// Placeholder until the class table lands.
#include "lobbystore/interfaces.h"

extern "C" LS_EXPORT void* LS_CDECL CreateObject(uint32_t) { return nullptr; }
