// The module may include every layer.
#include "buddy/layout.h"
#include "dirblock/blocks.h"
#include "frame/text.h"
