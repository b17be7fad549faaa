// A client's data folder as this program sees it: the files under it, read
// and written through the library's own platform layer, so that a file is
// opened the way the library opens it and a file another process holds
// shows as held.
#ifndef LOBBYSTORE_TOOLS_STORECTL_DATA_FOLDER_H_
#define LOBBYSTORE_TOOLS_STORECTL_DATA_FOLDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host_cipher.h"
#include "platform/platform.h"

namespace storectl {

std::u16string ToUtf16(const std::string& text);
std::string ToUtf8(const std::u16string& text);

struct ReadResult {
  enum class Status { kRead, kHeld, kFailed };
  Status status = Status::kFailed;
  Bytes bytes;
  std::string error;  // what went wrong, with the system's code
};

class DataFolder {
 public:
  explicit DataFolder(std::string root) : root_(std::move(root)) {}

  const std::string& root() const { return root_; }
  // The full path of a file given relative to the root, '/' separated.
  std::u16string FullPath(const std::string& relative) const;

  bool Exists() const;
  // True when the folder is missing or holds nothing.
  bool IsEmptyOrAbsent() const;
  // Every file under the root, relative and '/' separated, spelled as the
  // file system spells it, in a stable order.
  std::vector<std::string> ListFiles() const;

  // Reads a whole file without changing it; share says whether other
  // readers may hold it meanwhile (as the library opens that file).
  ReadResult Read(const std::string& relative,
                  lobbystore::platform::Share share) const;
  // Writes the bytes beside the file and moves them over it, making the
  // folders on the way. False, with the reason in error, when any of it
  // failed; a file that was there stays whole.
  bool Write(const std::string& relative, const Bytes& bytes,
             std::string* error) const;

 private:
  void ListInto(const std::string& relative,
                std::vector<std::string>* files) const;
  bool MakeFolders(const std::string& relative) const;

  std::string root_;
};

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_DATA_FOLDER_H_
