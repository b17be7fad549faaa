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
#include "safe_folder.h"

namespace storectl {

std::u16string ToUtf16(const std::string& text);
std::string ToUtf8(const std::u16string& text);

// A file read whole, or why not (with the system's reason).
using ReadResult = safe::ReadOutcome;

// A name this program does not touch, and why (a link, a device, a name
// that would not stay one component, ...). The name is shown escaped.
struct NameFinding {
  std::string file;
  std::string what;
};

struct Listing {
  std::vector<std::string> files;
  std::vector<NameFinding> refused;
};

// Everything is reached through the walk of safe_folder.h: nothing the
// folder holds (a link, a name with a separator in it) leads outside it.
class DataFolder {
 public:
  explicit DataFolder(std::string root) : root_(std::move(root)) {}

  const std::string& root() const { return root_; }

  bool Exists() const;
  // True when the folder is missing or holds nothing.
  bool IsEmptyOrAbsent() const;
  // Every regular file under the root, relative and '/' separated, spelled
  // as the file system spells it, in a stable order; and every name refused.
  Listing List() const;
  std::vector<std::string> ListFiles() const { return List().files; }
  // A path someone typed, '\\' or '/' separated, each part spelled as the
  // folder spells it when it matches without regard to case (as the
  // library's own paths match); parts that match nothing stay as typed.
  std::string Spelled(const std::string& typed) const;

  // Reads a whole regular file without changing it; share says whether
  // other readers may hold it meanwhile (as the library opens that file). A
  // file larger than limit is not read.
  ReadResult Read(const std::string& relative,
                  lobbystore::platform::Share share,
                  uint64_t limit = UINT32_MAX) const;
  // Writes the bytes beside the file (a new file, made exclusively) and
  // moves them over it, making the folders on the way. mode 0 keeps the
  // mode of the file that is there, or gives a new one the default.
  bool Write(const std::string& relative, const Bytes& bytes,
             std::string* error, uint32_t mode = 0) const;

 private:
  void ListInto(const std::vector<std::string>& parts, Listing* listing) const;

  std::string root_;
};

// A name for text output: control characters and bytes that are no UTF-8
// shown as escapes, so that a name can never steer the terminal.
std::string Printable(const std::string& text);

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_DATA_FOLDER_H_
