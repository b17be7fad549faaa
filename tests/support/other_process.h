// Holds a file open, without sharing, in a second process: the test program
// started again with --lobbystore-hold=PATH. The hold ends when the object
// goes out of scope.
#ifndef LOBBYSTORE_TESTS_SUPPORT_OTHER_PROCESS_H_
#define LOBBYSTORE_TESTS_SUPPORT_OTHER_PROCESS_H_

#include <cstdint>
#include <string>

namespace lobbystore::test {

class OtherProcessHold {
 public:
  // Starts the holder and waits until it has the file open; ok() tells
  // whether it got there.
  explicit OtherProcessHold(const std::u16string& path);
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
