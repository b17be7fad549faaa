// What the commands share: the folder check, the progress line, and the
// forms of findings and refusals they print.
#ifndef LOBBYSTORE_TOOLS_STORECTL_COMMAND_SUPPORT_H_
#define LOBBYSTORE_TOOLS_STORECTL_COMMAND_SUPPORT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "data_folder.h"
#include "file_kinds.h"

namespace storectl {

// A progress line on stderr, only when stderr is a terminal, so that logs
// and pipes never see it.
class Progress {
 public:
  Progress(const char* what, size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void Step(size_t done);

 private:
  const char* what_;
  size_t total_;
  bool shown_;
};

Json FindingsJson(const std::vector<Finding>& findings);
// True, with a message, when the folder is not there.
bool MissingFolder(const DataFolder& folder);
// The names of the listing refused, each on stderr: "not <what>".
void ReportRefused(const Listing& listing, const char* what);
// JSON as the commands print it.
std::string Dumped(const Json& value);

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_COMMAND_SUPPORT_H_
