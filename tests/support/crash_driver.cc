#include "support/crash_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/system_call_seam.h"
#include "support/other_process.h"
#include "support/temp_folder.h"

namespace lobbystore::test {
namespace {

// The cases by step name; the child looks its operation up here.
std::map<std::string, CrashCase>& Cases() {
  static auto* cases = new std::map<std::string, CrashCase>();
  return *cases;
}

// The child's one step: the folder's last component carries the case name
// after a '+'.
void RunCase(const std::u16string& folder) {
  const size_t plus = folder.rfind(u'+');
  if (plus == std::u16string::npos) return;
  std::string name;
  for (char16_t c : folder.substr(plus + 1))
    name.push_back(static_cast<char>(c));
  const auto found = Cases().find(name);
  if (found == Cases().end()) return;
  UseFolderAsExecutableFolder(folder);
  found->second.operation();
}

const ChildStepName kCrashStep("crash-case", RunCase);

}  // namespace

void UseFolderAsExecutableFolder(const std::u16string& folder) {
  const std::u16string exe = folder + TempFolder::kSeparator + u"host.exe";
  platform::SetExecutablePathForTesting(exe.c_str());
}

bool RegisterCrashCase(const CrashCase& crashCase) {
  Cases()[crashCase.name] = crashCase;
  return true;
}

int RunCrashSweep(const CrashCase& crashCase, int stride) {
  TempFolder temp;
  int runs = 0;
  for (int crashAt = 1;; crashAt += stride) {
    SCOPED_TRACE(testing::Message()
                 << crashCase.name << " crash at change " << crashAt);
    const std::u16string folder =
        temp.Path(u"run" + std::u16string(1, u'0' + runs % 10) +
                  std::u16string(1, u'a' + (runs / 10) % 26) + u"+") +
        std::u16string(
            crashCase.name,
            crashCase.name + std::char_traits<char>::length(crashCase.name));
    EXPECT_TRUE(platform::CreateFolder(folder.c_str()));
    UseFolderAsExecutableFolder(folder);
    crashCase.prepare(folder);
    const int exitCode = RunStepInChild("crash-case", folder, crashAt);
    ++runs;
    const bool completed = exitCode == 0;
    EXPECT_TRUE(completed || exitCode == platform::seam::kCrashExitCode)
        << "exit code " << exitCode;
    UseFolderAsExecutableFolder(folder);
    crashCase.check(folder, completed);
    if (completed || exitCode != platform::seam::kCrashExitCode) break;
    if (crashAt > 400) {
      ADD_FAILURE() << "the operation never ran to its end";
      break;
    }
  }
  return runs;
}

}  // namespace lobbystore::test
