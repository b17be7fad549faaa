#include "support/other_process.h"

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/platform.h"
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

}  // namespace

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
  const std::string arg = std::string(kHoldFlag) + ToUtf8(path);
#if defined(_WIN32)
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::u16string argU16 = ToU16(arg);
  std::wstring command = L"\"" + std::wstring(self) + L"\" \"" +
                         std::wstring(argU16.begin(), argU16.end()) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info)) {
    return;
  }
  CloseHandle(info.hThread);
  process_ = reinterpret_cast<intptr_t>(info.hProcess);
#else
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return;
  char* childArgv[] = {self, const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, childArgv, environ) != 0) {
    return;
  }
  process_ = pid;
#endif
  ok_ = WaitFor(ReadyMarker(path), 60);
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
  for (int i = 0; i < 3000; ++i) {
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
