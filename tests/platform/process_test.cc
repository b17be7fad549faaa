// What another process sees: this test program starts itself again to hold
// a file or a byte range, and the parent checks that its own opens and locks
// are refused while the child holds them. Also: module lookup after the
// library has been loaded by path.
#if defined(_WIN32)
#include <windows.h>
#undef DeleteFile
#undef MoveFile
#else
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform_test_util.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace lobbystore::platform {
namespace {

using testing::Exists;
using testing::TempFolder;
using testing::WriteWhole;

constexpr char kChildVariable[] = "LOBBYSTORE_PLATFORM_TEST_CHILD";

// Waits until path exists; gives up early when stillWaiting says so.
template <typename Predicate>
bool WaitFor(const std::u16string& path, Predicate stillWaiting) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!Exists(path)) {
    if (std::chrono::steady_clock::now() > deadline || !stillWaiting()) {
      return Exists(path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs this program as a child with one instruction for it, "MODE|PATH";
// see ChildProcess.DISABLED_Hold.
class Child {
 public:
  explicit Child(const std::u16string& instruction) {
    char16_t self[1024];
    if (ExecutablePath(self, 1024) == 0) return;
    const char* filter = "--gtest_filter=ChildProcess.DISABLED_Hold";
    const char* disabled = "--gtest_also_run_disabled_tests";
#if defined(_WIN32)
    std::wstring name = testing::ToFs(instruction).wstring();
    SetEnvironmentVariableW(L"LOBBYSTORE_PLATFORM_TEST_CHILD", name.c_str());
    std::wstring exe = reinterpret_cast<const wchar_t*>(self);
    std::wstring command = L"\"" + exe + L"\" ";
    for (const char* arg : {filter, disabled}) {
      command += std::wstring(arg, arg + std::char_traits<char>::length(arg));
      command += L" ";
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                       nullptr, nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
    SetEnvironmentVariableW(L"LOBBYSTORE_PLATFORM_TEST_CHILD", nullptr);
#else
    std::string exe = testing::fs::path(std::u16string(self)).string();
    std::string value = testing::ToFs(instruction).string();
    setenv(kChildVariable, value.c_str(), 1);
    std::vector<char*> argv = {exe.data(), const_cast<char*>(filter),
                               const_cast<char*>(disabled), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv.data(),
                    environ) != 0) {
      pid_ = -1;
    }
    unsetenv(kChildVariable);
#endif
  }

  ~Child() { Wait(); }

  bool Started() const {
#if defined(_WIN32)
    return process_ != nullptr;
#else
    return pid_ > 0;
#endif
  }

  bool Running() {
#if defined(_WIN32)
    return process_ != nullptr &&
           WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
#else
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    if (WIFEXITED(status)) exit_ = WEXITSTATUS(status);
    pid_ = -1;
    return false;
#endif
  }

  // The child's exit code, or -1.
  int Wait() {
#if defined(_WIN32)
    if (process_ == nullptr) return exit_;
    WaitForSingleObject(process_, 120000);
    DWORD code = 0;
    if (GetExitCodeProcess(process_, &code)) exit_ = static_cast<int>(code);
    CloseHandle(process_);
    process_ = nullptr;
#else
    if (pid_ <= 0) return exit_;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
      exit_ = WEXITSTATUS(status);
    }
    pid_ = -1;
#endif
    return exit_;
  }

 private:
#if defined(_WIN32)
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
  int exit_ = -1;
};

std::u16string ChildInstruction() {
#if defined(_WIN32)
  const wchar_t* value = _wgetenv(L"LOBBYSTORE_PLATFORM_TEST_CHILD");
  return value == nullptr ? std::u16string()
                          : testing::fs::path(value).u16string();
#else
  const char* value = std::getenv(kChildVariable);
  return value == nullptr ? std::u16string()
                          : testing::fs::path(value).u16string();
#endif
}

// The child's side. Modes: "none" holds the file for reading and writing
// without sharing; "read" holds it for reading with read sharing; "lock"
// opens it like "read" and locks bytes [0, 10). The child then tells the
// parent by creating PATH.ready and waits for PATH.release.
TEST(ChildProcess, DISABLED_Hold) {
  std::u16string instruction = ChildInstruction();
  if (instruction.empty()) GTEST_SKIP() << "only run as a child";
  size_t bar = instruction.find(u'|');
  ASSERT_NE(bar, std::u16string::npos);
  std::u16string mode = instruction.substr(0, bar);
  std::u16string path = instruction.substr(bar + 1);
  bool exclusive = mode == u"none";
  File file = File::Open(
      path.c_str(), exclusive ? Access::kReadWrite : Access::kRead,
      exclusive ? Share::kNone : Share::kRead, Disposition::kOpenExisting);
  ASSERT_TRUE(file.IsOpen()) << LastError();
  if (mode == u"lock") {
    ASSERT_TRUE(file.Lock(0, 10)) << LastError();
  }
  ASSERT_TRUE(WriteWhole(path + u".ready", "1"));
  ASSERT_TRUE(WaitFor(path + u".release", [] { return true; }));
  EXPECT_TRUE(file.Close());
}

class OtherProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_.Path(u"Buddies.dat");
    ASSERT_TRUE(WriteWhole(path_, std::string(32, 'b')));
  }

  // Starts a child holding the file in the given mode; false when it did
  // not get that far.
  bool StartHolder(const std::u16string& mode) {
    child_ = std::make_unique<Child>(mode + u"|" + path_);
    return child_->Started() &&
           WaitFor(path_ + u".ready", [this] { return child_->Running(); });
  }

  // Lets the child go and returns its exit code.
  int Release() {
    EXPECT_TRUE(WriteWhole(path_ + u".release", "1"));
    return child_->Wait();
  }

  // A test that stopped early still lets its child go.
  void TearDown() override {
    if (child_ != nullptr) Release();
  }

  TempFolder temp_;
  std::u16string path_;
  std::unique_ptr<Child> child_;
};

TEST_F(OtherProcessTest, ExclusiveHolderKeepsEveryOpenerOut) {
  ASSERT_TRUE(StartHolder(u"none"));
  File reader = File::Open(path_.c_str(), Access::kRead, Share::kRead,
                           Disposition::kOpenExisting);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(LastError(), ErrorSharingViolation());
  File writer = File::Open(path_.c_str(), Access::kReadWrite, Share::kNone,
                           Disposition::kOpenAlways);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(DeleteFile(path_.c_str()));
  EXPECT_EQ(Release(), 0);

  File after = File::Open(path_.c_str(), Access::kReadWrite, Share::kNone,
                          Disposition::kOpenExisting);
  EXPECT_TRUE(after.IsOpen()) << LastError();
}

TEST_F(OtherProcessTest, SharingReaderAdmitsReadersOnly) {
  ASSERT_TRUE(StartHolder(u"read"));
  File reader = File::Open(path_.c_str(), Access::kRead, Share::kRead,
                           Disposition::kOpenExisting);
  EXPECT_TRUE(reader.IsOpen()) << LastError();
  File writer = File::Open(path_.c_str(), Access::kWrite, Share::kRead,
                           Disposition::kCreateAlways);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(LastError(), ErrorSharingViolation());
  reader.Close();
  EXPECT_EQ(Release(), 0);
  EXPECT_EQ(testing::ReadWhole(path_), std::string(32, 'b'));
}

TEST_F(OtherProcessTest, LockedRangeIsRefusedToThisProcess) {
  ASSERT_TRUE(StartHolder(u"lock"));
  File file = File::Open(path_.c_str(), Access::kRead, Share::kRead,
                         Disposition::kOpenExisting);
  ASSERT_TRUE(file.IsOpen()) << LastError();
  EXPECT_FALSE(file.Lock(5, 10));
  EXPECT_FALSE(file.Lock(0, 1));
  EXPECT_TRUE(file.Lock(10, 5));
  EXPECT_TRUE(file.Unlock(10, 5));
  EXPECT_EQ(Release(), 0);
  // The child's exit gave its range back.
  EXPECT_TRUE(file.Lock(0, 10));
}

// The library's own module, loaded by path as a host would load it, is found
// by its Windows name on both backends, whatever the case of that name.
TEST(ModuleTest, LoadedLibraryExportIsFound) {
  EXPECT_EQ(FindLoadedModuleExport(u"lobbystore.dll", "CreateObject"), nullptr)
      << "not loaded yet, and lookup never loads";
  char16_t self[1024];
  ASSERT_GT(ExecutablePath(self, 1024), 0u);
  testing::fs::path folder =
      testing::fs::path(std::u16string(self)).parent_path();
#if defined(_WIN32)
  HMODULE module = LoadLibraryW((folder / "lobbystore.dll").wstring().c_str());
#else
  void* module = dlopen((folder / "liblobbystore.so").string().c_str(),
                        RTLD_NOW | RTLD_LOCAL);
#endif
  if (module == nullptr) GTEST_SKIP() << "the library is not built beside us";
  void* exported = FindLoadedModuleExport(u"lobbystore.dll", "CreateObject");
  EXPECT_NE(exported, nullptr);
  EXPECT_EQ(FindLoadedModuleExport(u"LobbyStore.DLL", "CreateObject"),
            exported);
  EXPECT_EQ(FindLoadedModuleExport(u"lobbystore.dll", "NoSuchExport"), nullptr);
#if defined(_WIN32)
  FreeLibrary(module);
#else
  dlclose(module);
#endif
}

}  // namespace
}  // namespace lobbystore::platform
