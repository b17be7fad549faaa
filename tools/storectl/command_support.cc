#include "command_support.h"

#include <cstdio>

#include "commands.h"

#if defined(_WIN32)
#include <io.h>
#define STORECTL_ISATTY(fd) _isatty(fd)
#define STORECTL_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define STORECTL_ISATTY(fd) isatty(fd)
#define STORECTL_FILENO(f) fileno(f)
#endif

namespace storectl {

Progress::Progress(const char* what, size_t total)
    : what_(what),
      total_(total),
      shown_(STORECTL_ISATTY(STORECTL_FILENO(stderr)) != 0) {}

Progress::~Progress() {
  if (shown_ && total_ > 0) std::fprintf(stderr, "\r\033[K");
}

void Progress::Step(size_t done) {
  if (shown_) std::fprintf(stderr, "\r%s %zu/%zu", what_, done, total_);
}

Json FindingsJson(const std::vector<Finding>& findings) {
  Json out = Json::array();
  for (const Finding& f : findings) {
    out.push_back({{"offset", f.offset}, {"what", f.what}});
  }
  return out;
}

bool MissingFolder(const DataFolder& folder) {
  if (folder.Exists()) return false;
  std::fprintf(stderr, "storectl: no folder %s\n", folder.root().c_str());
  return true;
}

void ReportRefused(const Listing& listing, const char* what) {
  for (const NameFinding& f : listing.refused) {
    std::fprintf(stderr, "storectl: %s: not %s: %s\n", f.file.c_str(), what,
                 f.what.c_str());
  }
}

std::string Dumped(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool ReadKnown(const DataFolder& folder, const std::string& file,
               ReadResult* result) {
  const Kind kind = KindOf(file);
  *result = folder.Read(file, ShareOf(kind), SizeLimitOf(kind));
  return result->status == ReadResult::Status::kRead;
}

}  // namespace storectl
