// A product file that reaches into a testing library.
#include "platform/testing/seam.h"
