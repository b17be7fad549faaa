#include "support/other_process.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/stdio_file.h"
#include "platform/testing/test_seam.h"
#include "support/test_env.h"

#if defined(_WIN32)
#include <windows.h>
// The platform layer's names, not the Win32 macros.
#undef DeleteFile
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program; it hands the parent's environment on to the child.
extern char** environ;
#endif

namespace lobbystore::test {
namespace {

constexpr std::string_view kHoldFlag = "--lobbystore-hold=";
constexpr std::string_view kStepFlag = "--lobbystore-step=";
constexpr std::string_view kCrashAtFlag = "--lobbystore-crash-at=";
constexpr std::string_view kFolderFlag = "--lobbystore-folder=";

// Only the marker's existence matters: for a first file "a.dat" the child creates "a.dat.held" and
// waits for "a.dat.release".
std::u16string ReadyMarker(const std::u16string& path) {
  return path + u".held";
}
std::u16string ReleaseMarker(const std::u16string& path) {
  return path + u".release";
}

// Polls every 10 ms and gives false when the time runs out. The steady clock keeps the limit true
// when the system time is changed.
bool WaitFor(const std::u16string& marker, int seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (FileExists(marker)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Starts this test program again with the given arguments; 0 when it
// cannot.
intptr_t StartSelf(const std::vector<std::string>& args) {
#if defined(_WIN32)
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\"";
  for (const std::string& arg : args) {
    const std::u16string wide = ToU16(arg);
    // The quotes keep a path with spaces together as one argument.
    command += L" \"" + std::wstring(wide.begin(), wide.end()) + L"\"";
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // CreateProcessW may write to the command line, so it gets the string's own buffer. FALSE keeps
  // the parent's handles out of the child, where they could hold files open.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info)) {
    return 0;
  }
  // Only the process handle is needed; whoever waits for the child closes it.
  CloseHandle(info.hThread);
  return reinterpret_cast<intptr_t>(info.hProcess);
#else
  char self[4096] = {};
  // readlink adds no terminating zero. The zeroed buffer and the byte held back supply it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return 0;
  std::vector<char*> childArgv = {self};
  for (const std::string& arg : args) {
    // The pointers lead into args, which outlives the spawn call; posix_spawn does not change the
    // strings.
    childArgv.push_back(const_cast<char*>(arg.c_str()));
  }
  childArgv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, childArgv.data(), environ) !=
      0) {
    return 0;
  }
  return pid;
#endif
}

// Waits for a child started by StartSelf and gives its exit code (-1 when
// it ended otherwise).
int WaitForExitCode(intptr_t process) {
#if defined(_WIN32)
  // Closes the handle, as the POSIX branch reaps the pid, so a process may be waited for here only
  // once.
  const HANDLE handle = reinterpret_cast<HANDLE>(process);
  WaitForSingleObject(handle, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(handle, &code) != FALSE;
  CloseHandle(handle);
  return known ? static_cast<int>(code) : -1;
#else
  int status = 0;
  if (waitpid(static_cast<pid_t>(process), &status, 0) < 0) return -1;
  // A child killed by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// A hold as one argument, HOW:PATH. HOW is the access (r, w, or x for both)
// and the share mode (- or s) of a File, or a stream's mode (rb, wb).
constexpr std::string_view kFileAccess = "rwx";

std::string HoldText(const HeldFile& held) {
  std::string how;
  switch (held.as) {
    case HeldFile::As::kReadStream:
      how = "rb";
      break;
    case HeldFile::As::kWriteStream:
      how = "wb";
      break;
    case HeldFile::As::kFile:
      // The enum's value is the index into "rwx", so the order of platform::Access must match
      // those letters; ParseHold relies on the same order.
      how += kFileAccess[static_cast<size_t>(held.access)];
      how += held.share == platform::Share::kRead ? 's' : '-';
      break;
  }
  return how + ":" + ToUtf8(held.path);
}

bool ParseHold(std::string_view text, HeldFile* held) {
  // Two letters, a colon and at least one character of path. The colon is looked for at index 2
  // only, so a path such as C:\a may hold its own: "rs:C:\a" is a shared read of C:\a.
  if (text.size() < 4 || text[2] != ':') return false;
  const std::string_view how = text.substr(0, 2);
  held->path = ToU16(text.substr(3));
  // Tested before the file form, because r and w are access letters too; the second letter b tells
  // a stream.
  if (how == "rb" || how == "wb") {
    held->as =
        how == "rb" ? HeldFile::As::kReadStream : HeldFile::As::kWriteStream;
    return true;
  }
  const size_t access = kFileAccess.find(how[0]);
  if (access == std::string_view::npos || (how[1] != '-' && how[1] != 's')) {
    return false;
  }
  held->as = HeldFile::As::kFile;
  held->access = static_cast<platform::Access>(access);
  held->share = how[1] == 's' ? platform::Share::kRead : platform::Share::kNone;
  return true;
}

// The opened object goes into the caller's vector, which keeps the file held after this function
// returns.
bool OpenHeld(const HeldFile& held, std::vector<platform::File>* files,
              std::vector<platform::StdioFile>* streams) {
  if (held.as == HeldFile::As::kFile) {
    files->push_back(platform::File::Open(held.path.c_str(), held.access,
                                          held.share,
                                          platform::Disposition::kOpenAlways));
    return files->back().IsOpen();
  }
  streams->push_back(platform::StdioFile::Open(
      held.path.c_str(), held.as == HeldFile::As::kReadStream
                             ? platform::StdioMode::kReadBinary
                             : platform::StdioMode::kWriteBinary));
  return streams->back().IsOpen();
}

// Built on first use, since ChildStepName objects in other files may register before this file's
// statics are initialised.
std::map<std::string, ChildStep>& Steps() {
  static auto* steps = new std::map<std::string, ChildStep>();
  return *steps;
}

// The value of --flag=value among the arguments, or empty.
std::string_view FlagValue(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    // The first match wins. The view points into argv, and a missing flag looks the same as one
    // with an empty value.
    if (arg.substr(0, flag.size()) == flag) return arg.substr(flag.size());
  }
  return {};
}

}  // namespace

ChildStepName::ChildStepName(const char* name, ChildStep step) {
  Steps()[name] = step;
}

int RunStepInChild(const char* name, const std::u16string& folder,
                   int crashAt) {
  const intptr_t process =
      StartSelf({std::string(kStepFlag) + name,
                 std::string(kCrashAtFlag) + std::to_string(crashAt),
                 std::string(kFolderFlag) + ToUtf8(folder)});
  // No process was started, so there is nothing to wait for.
  if (process == 0) return -1;
  return WaitForExitCode(process);
}

bool RunStepIfAsked(int argc, char** argv, int* exitCode) {
  const std::string_view name = FlagValue(argc, argv, kStepFlag);
  if (name.empty()) return false;
  const auto step = Steps().find(std::string(name));
  // An unknown step must not give 0, which the parent would read as a step that ran to its end.
  if (step == Steps().end()) {
    *exitCode = 2;
    return true;
  }
  // A missing or unreadable number becomes 0, which arms no crash.
  const int crashAt =
      std::atoi(std::string(FlagValue(argc, argv, kCrashAtFlag)).c_str());
  const std::u16string folder = ToU16(FlagValue(argc, argv, kFolderFlag));
  // Armed just before the step, so the crash point counts the step's changes. When it strikes, the
  // process ends inside the step and the lines below do not run.
  if (crashAt > 0) platform::seam::CrashAtChange(crashAt);
  step->second(folder);
  // Disk changes made while the process winds down must not set off the crash after the step has
  // finished.
  platform::seam::Restore();
  *exitCode = 0;
  return true;
}

bool RunHoldIfAsked(int argc, char** argv, int* exitCode) {
  // These own the held files, so the holds last until this function returns.
  std::vector<platform::File> files;
  std::vector<platform::StdioFile> streams;
  std::u16string first;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg.substr(0, kHoldFlag.size()) != kHoldFlag) continue;
    HeldFile held;
    // One bad or refused hold ends the child without a ready marker; the parent sees it end and
    // leaves ok() false.
    if (!ParseHold(arg.substr(kHoldFlag.size()), &held) ||
        !OpenHeld(held, &files, &streams)) {
      *exitCode = 2;
      return true;
    }
    if (first.empty()) first = held.path;
  }
  if (first.empty()) return false;
  // Written after the loop, so the marker means that every file is open, not just the first.
  WriteFileBytes(ReadyMarker(first), {});
  // The result does not matter: after 120 seconds the holder ends anyway, so it does not outlive a
  // parent that died.
  WaitFor(ReleaseMarker(first), 120);
  *exitCode = 0;
  return true;
}

OtherProcessHold::OtherProcessHold(const std::u16string& path)
    : OtherProcessHold(std::vector<HeldFile>{HeldFile{path}}) {}

OtherProcessHold::OtherProcessHold(const std::vector<HeldFile>& files)
    : path_(files.empty() ? std::u16string() : files.front().path) {
  // With no files nothing is started: process_ stays 0, ok() is false and the destructor does
  // nothing.
  if (files.empty()) return;
  const std::u16string& path = path_;
  // Markers left by an earlier hold must go before the child starts. An old ready marker would
  // report a hold too early, and an old release marker would end it at once.
  platform::DeleteFile(ReadyMarker(path).c_str());
  platform::DeleteFile(ReleaseMarker(path).c_str());
  std::vector<std::string> args;
  for (const HeldFile& held : files) {
    args.push_back(std::string(kHoldFlag) + HoldText(held));
  }
  process_ = StartSelf(args);
  if (process_ == 0) return;
  // The holder either reports its hold or ends at once when it cannot open.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (FileExists(ReadyMarker(path))) {
      ok_ = true;
      return;
    }
    // Saves waiting the full 60 seconds. If the time does run out, process_ stays set and the
    // destructor still ends the child.
    if (ChildHasEnded()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool OtherProcessHold::ChildHasEnded() {
#if defined(_WIN32)
  return WaitForSingleObject(reinterpret_cast<HANDLE>(process_), 0) ==
         WAIT_OBJECT_0;
#else
  int status = 0;
  if (waitpid(static_cast<pid_t>(process_), &status, WNOHANG) !=
      static_cast<pid_t>(process_)) {
    return false;
  }
  // waitpid has now given up the pid, which the system may use again, so the destructor must not
  // wait for it or kill it.
  reaped_ = true;
  return true;
#endif
}

OtherProcessHold::~OtherProcessHold() {
  if (process_ == 0) return;
  WriteFileBytes(ReleaseMarker(path_), {});
#if defined(_WIN32)
  HANDLE process = reinterpret_cast<HANDLE>(process_);
  if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process, 1);
  }
  CloseHandle(process);
#else
  const pid_t pid = static_cast<pid_t>(process_);
  int status = 0;
  // 3000 rounds of 10 ms give the child about 30 seconds, as on Windows. A child already reaped
  // skips the loop.
  for (int i = 0; i < 3000 && !reaped_; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The last round kills the child, then waits without a limit so that no zombie is left.
    if (i == 2999) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
#endif
  // Deleted only once the child is gone. The holder polls for the release marker, and could miss
  // one removed sooner and keep its files until its own time limit.
  platform::DeleteFile(ReadyMarker(path_).c_str());
  platform::DeleteFile(ReleaseMarker(path_).c_str());
}

}  // namespace lobbystore::test
