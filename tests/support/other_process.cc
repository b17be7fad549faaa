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
#include "platform/system_call_seam.h"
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
extern char** environ;
#endif

namespace lobbystore::test {
namespace {

constexpr std::string_view kHoldFlag = "--lobbystore-hold=";
constexpr std::string_view kStepFlag = "--lobbystore-step=";
constexpr std::string_view kCrashAtFlag = "--lobbystore-crash-at=";
constexpr std::string_view kFolderFlag = "--lobbystore-folder=";

std::u16string ReadyMarker(const std::u16string& path) {
  return path + u".held";
}
std::u16string ReleaseMarker(const std::u16string& path) {
  return path + u".release";
}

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
    command += L" \"" + std::wstring(wide.begin(), wide.end()) + L"\"";
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info)) {
    return 0;
  }
  CloseHandle(info.hThread);
  return reinterpret_cast<intptr_t>(info.hProcess);
#else
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return 0;
  std::vector<char*> childArgv = {self};
  for (const std::string& arg : args) {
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
  const HANDLE handle = reinterpret_cast<HANDLE>(process);
  WaitForSingleObject(handle, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(handle, &code) != FALSE;
  CloseHandle(handle);
  return known ? static_cast<int>(code) : -1;
#else
  int status = 0;
  if (waitpid(static_cast<pid_t>(process), &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::map<std::string, ChildStep>& Steps() {
  static auto* steps = new std::map<std::string, ChildStep>();
  return *steps;
}

// The value of --flag=value among the arguments, or empty.
std::string_view FlagValue(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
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
  if (process == 0) return -1;
  return WaitForExitCode(process);
}

bool RunStepIfAsked(int argc, char** argv, int* exitCode) {
  const std::string_view name = FlagValue(argc, argv, kStepFlag);
  if (name.empty()) return false;
  const auto step = Steps().find(std::string(name));
  if (step == Steps().end()) {
    *exitCode = 2;
    return true;
  }
  const int crashAt =
      std::atoi(std::string(FlagValue(argc, argv, kCrashAtFlag)).c_str());
  const std::u16string folder = ToU16(FlagValue(argc, argv, kFolderFlag));
  if (crashAt > 0) platform::seam::CrashAtChange(crashAt);
  step->second(folder);
  platform::seam::Restore();
  *exitCode = 0;
  return true;
}

bool RunHoldIfAsked(int argc, char** argv, int* exitCode) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg.substr(0, kHoldFlag.size()) != kHoldFlag) continue;
    const std::u16string path = ToU16(arg.substr(kHoldFlag.size()));
    platform::File file = platform::File::Open(
        path.c_str(), platform::Access::kReadWrite, platform::Share::kNone,
        platform::Disposition::kOpenAlways);
    if (!file.IsOpen()) {
      *exitCode = 2;
      return true;
    }
    WriteFileBytes(ReadyMarker(path), {});
    WaitFor(ReleaseMarker(path), 120);
    file.Close();
    *exitCode = 0;
    return true;
  }
  return false;
}

OtherProcessHold::OtherProcessHold(const std::u16string& path) : path_(path) {
  platform::DeleteFile(ReadyMarker(path).c_str());
  platform::DeleteFile(ReleaseMarker(path).c_str());
  process_ = StartSelf({std::string(kHoldFlag) + ToUtf8(path)});
  if (process_ == 0) return;
  // The holder either reports its hold or ends at once when it cannot open.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (FileExists(ReadyMarker(path))) {
      ok_ = true;
      return;
    }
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
  for (int i = 0; i < 3000 && !reaped_; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (i == 2999) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
#endif
  platform::DeleteFile(ReadyMarker(path_).c_str());
  platform::DeleteFile(ReleaseMarker(path_).c_str());
}

}  // namespace lobbystore::test
