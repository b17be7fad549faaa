// Holds files open in a second process: the test program started again with
// --lobbystore-hold=HOW:PATH for each file. The holds end when the object
// goes out of scope.
#ifndef LOBBYSTORE_TESTS_SUPPORT_OTHER_PROCESS_H_
#define LOBBYSTORE_TESTS_SUPPORT_OTHER_PROCESS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lobbystore::test {

// How the other process holds one file: a File with an access and a share
// mode (opened always), or a C runtime stream ("rb" or "wb").
struct HeldFile {
  enum class As { kFile, kReadStream, kWriteStream };
  std::u16string path;
  As as = As::kFile;
  platform::Access access = platform::Access::kReadWrite;
  platform::Share share = platform::Share::kNone;
};

class OtherProcessHold {
 public:
  // Starts the holder and waits until it has every file open; ok() tells
  // whether it got there. One path is held for reading and writing without
  // sharing.
  explicit OtherProcessHold(const std::u16string& path);
  explicit OtherProcessHold(const std::vector<HeldFile>& files);
  ~OtherProcessHold();
  OtherProcessHold(const OtherProcessHold&) = delete;
  OtherProcessHold& operator=(const OtherProcessHold&) = delete;

  bool ok() const { return ok_; }

 private:
  bool ChildHasEnded();

  std::u16string path_;
  intptr_t process_ = 0;
  bool ok_ = false;
  bool reaped_ = false;
};

// Called first by the test main: when argv asks for a hold, serves it and
// returns true (the program then exits with *exitCode).
bool RunHoldIfAsked(int argc, char** argv, int* exitCode);

// A step that a child process runs, on the files below folder.
using ChildStep = void (*)(const std::u16string& folder);

// Makes a step known to the child by name; a test file registers its steps
// with a static ChildStepName object.
struct ChildStepName {
  ChildStepName(const char* name, ChildStep step);
};

// Runs the named step in a child process (the test program started again
// with --lobbystore-step=NAME) that is ended at its crashAt-th call that
// could change the disk; 0 lets it run to the end. Returns the child's exit
// code: 0 when the step ran to its end, platform::seam::kCrashExitCode when
// the crash came first, -1 when no child could start.
int RunStepInChild(const char* name, const std::u16string& folder, int crashAt);

// Called by the test main: when argv asks for a step, runs it and returns
// true (the program then exits with *exitCode).
bool RunStepIfAsked(int argc, char** argv, int* exitCode);

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_SUPPORT_OTHER_PROCESS_H_
