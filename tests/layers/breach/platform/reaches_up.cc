// A platform file that reaches up into the frame.
#include "frame/text.h"
