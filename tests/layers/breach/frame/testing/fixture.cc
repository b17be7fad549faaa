// A testing library may include another one.
#include "platform/testing/seam.h"
