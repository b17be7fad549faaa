// A subsystem may include the frame, the platform and the ABI.
#include "frame/text.h"
#include "lobbystore/records.h"
#include "platform/platform.h"
