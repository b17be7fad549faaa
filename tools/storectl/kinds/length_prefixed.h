// The files of a header that states the length of the data after it: the
// directory blocks and the info files.
#ifndef LOBBYSTORE_TOOLS_STORECTL_KINDS_LENGTH_PREFIXED_H_
#define LOBBYSTORE_TOOLS_STORECTL_KINDS_LENGTH_PREFIXED_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "file_kinds.h"

namespace storectl::kinds {

struct LengthLayout {
  uint32_t headerSize;
  uint32_t lengthOffset;
};

std::vector<Finding> CheckLength(const Bytes& bytes, LengthLayout layout);
// The header and the data it states; the bytes past them dropped.
std::optional<Bytes> SalvageLength(const Bytes& bytes, LengthLayout layout,
                                   std::vector<Finding>* dropped);

}  // namespace storectl::kinds

#endif  // LOBBYSTORE_TOOLS_STORECTL_KINDS_LENGTH_PREFIXED_H_
