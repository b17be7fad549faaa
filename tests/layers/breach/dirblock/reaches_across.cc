// A subsystem that reaches across into another.
#include "frame/text.h"
#include "buddy/layout.h"
