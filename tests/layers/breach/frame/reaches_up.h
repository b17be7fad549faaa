// A frame header that reaches up into a subsystem.
#include "buddy/layout.h"
