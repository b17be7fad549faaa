#include "support/crash_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/other_process.h"
#include "support/temp_folder.h"

namespace lobbystore::test {
namespace {

// The cases by step name; the child looks its operation up here.
std::map<std::string, CrashCase>& Cases() {
  // Built on first use, so a static initialiser in another file can register a case before this
  // file's own statics exist. It is never deleted, so pointers to its cases stay good until the
  // process ends.
  static auto* cases = new std::map<std::string, CrashCase>();
  return *cases;
}

// The child's one step: the folder's last component carries the case name
// after a '+'.
void RunCase(const std::u16string& folder) {
  // The last '+' counts, so a '+' earlier in the path does no harm, but a case name must not hold
  // one: a folder ending in "run0a+save" gives "save".
  const size_t plus = folder.rfind(u'+');
  if (plus == std::u16string::npos) return;
  std::string name;
  // Each char16_t is cut to one char, which undoes the widening done by the sweeps; this round
  // trip needs ASCII case names.
  for (char16_t c : folder.substr(plus + 1))
    name.push_back(static_cast<char>(c));
  const auto found = Cases().find(name);
  if (found == Cases().end()) return;
  // The child is a new process and does not inherit the path the parent set in its own memory.
  UseFolderAsExecutableFolder(folder);
  found->second.operation();
}

// Registered during static initialisation, so the step is already known when the child's main
// looks it up by this name.
const ChildStepName kCrashStep("crash-case", RunCase);

}  // namespace

void UseFolderAsExecutableFolder(const std::u16string& folder) {
  const std::u16string exe = folder + TempFolder::kSeparator + u"host.exe";
  platform::SetExecutablePathForTesting(exe.c_str());
}

// The result lets a static variable's initialiser make the call. A second case of the same name
// replaces the first.
bool RegisterCrashCase(const CrashCase& crashCase) {
  Cases()[crashCase.name] = crashCase;
  return true;
}

// The pointers lead into the map itself. std::map does not move its elements, so later
// registrations leave them valid.
std::vector<const CrashCase*> RegisteredCrashCases() {
  std::vector<const CrashCase*> cases;
  for (const auto& [name, crashCase] : Cases()) cases.push_back(&crashCase);
  return cases;
}

namespace {

namespace seam = platform::seam;

int lastFault = -1;

#if !defined(_WIN32)
std::string ToUtf8Path(const std::u16string& path) {
  return std::string(path.begin(), path.end());
}
#endif

void ArmAt(const seam::Calls& calls, seam::Action action, uint32_t error,
           int n) {
  seam::Fault fault;
  fault.calls = calls;
  fault.action = action;
  // With a count of 1 the fault covers call n alone; the operation's later calls go to the system,
  // so its recovery and clean-up can work.
  fault.first = n;
  fault.count = 1;
  fault.error = error;
  lastFault = seam::Arm(fault);
}

// A fresh folder below temp for run number runs, named after the case.
std::u16string RunFolder(TempFolder& temp, const char* prefix, int runs,
                         const char* caseName) {
  std::u16string name;
  for (const char* c = prefix; *c != 0; ++c) name.push_back(*c);
  // One digit and two letters keep names short and distinct for 10 * 26 * 26 = 6760 runs: run 0
  // gives "0aa+", run 37 "7da+", run 260 "0ab+".
  name += std::u16string(1, u'0' + runs % 10) +
          std::u16string(1, u'a' + (runs / 10) % 26) +
          std::u16string(1, u'a' + (runs / 260) % 26) + u"+";
  for (const char* c = caseName; *c != 0; ++c) name.push_back(*c);
  return temp.Path(name);
}

}  // namespace

const std::vector<ErrorKind>& DiskErrors() {
  static const auto* kinds = new std::vector<ErrorKind>{
      {"write fails",
       [](int n) {
         ArmAt(seam::OfClass(seam::kWritesData), seam::Action::kFail,
               platform::ErrorDiskFull(), n);
       },
       [] { return seam::Seen(lastFault); }},
      {"write lands half",
       [](int n) {
         // Unlike the plain failure above, this leaves part of the data in the file, so check()
         // meets a torn write.
         ArmAt(seam::OfClass(seam::kWritesData), seam::Action::kShortenThenFail,
               platform::ErrorDiskFull(), n);
       },
       [] { return seam::Seen(lastFault); }},
      {"change fails",
       [](int n) {
         ArmAt(seam::OfClass(seam::kChangesDisk), seam::Action::kFail,
               platform::ErrorDiskFull(), n);
       },
       [] { return seam::Seen(lastFault); }},
      {"read fails",
       [](int n) {
         ArmAt(seam::OfClass(seam::kReadsData), seam::Action::kFail,
               platform::ErrorIo(), n);
       },
       [] { return seam::Seen(lastFault); }},
      {"read comes half",
       [](int n) {
         // The short read reports success, so the operation can notice it only by the number of
         // bytes it got.
         ArmAt(seam::OfClass(seam::kReadsData), seam::Action::kShorten,
               platform::ErrorIo(), n);
       },
       [] { return seam::Seen(lastFault); }},
  };
  return *kinds;
}

int RunErrorSweep(const CrashCase& crashCase, const ErrorKind& kind,
                  int stride) {
  TempFolder temp;
  int runs = 0;
  for (int n = 1;; n += stride) {
    SCOPED_TRACE(testing::Message()
                 << crashCase.name << ": " << kind.name << " at call " << n);
    const std::u16string folder = RunFolder(temp, "err", runs, crashCase.name);
    EXPECT_TRUE(platform::CreateFolder(folder.c_str()));
    UseFolderAsExecutableFolder(folder);
    crashCase.prepare(folder);
    kind.arm(n);
    const int32_t result = crashCase.operation();
    const bool met = kind.seen() >= n;
    seam::Restore();
    ++runs;
    const bool completed = crashCase.resultTellsCompletion ? result == 1 : !met;
    crashCase.check(folder, completed);
    if (!met) {
      EXPECT_EQ(1, result) << "without a fault";
      break;
    }
    if (n > 2000) {
      ADD_FAILURE() << "the operation never ran past the fault";
      break;
    }
  }
  return runs;
}

#if !defined(_WIN32)

namespace {

// Ends the faults as seam::Restore() does, but keeps the calls that a test
// put in the table (the file system in memory).
void RestoreKeepingReplacements() {
  std::vector<std::pair<const char*, seam::AnyCall>> kept;
  for (const char* name = seam::NextSystemCall(nullptr); name != nullptr;
       name = seam::NextSystemCall(name)) {
    kept.emplace_back(name, seam::GetSystemCall(name));
  }
  seam::Restore();
  for (const auto& [name, call] : kept) seam::SetSystemCall(name, call);
}

}  // namespace

int RunPowerCutSweep(const CrashCase& crashCase,
                     platform::memory_fs::PowerLoss powerLoss, int stride) {
  namespace memory_fs = platform::memory_fs;
  memory_fs::Install();
  const std::u16string folder =
      u"/power/" +
      std::u16string(
          crashCase.name,
          crashCase.name + std::char_traits<char>::length(crashCase.name));
  int runs = 0;
  for (int cutAt = 1;; cutAt += stride) {
    SCOPED_TRACE(testing::Message()
                 << crashCase.name << ": power cut at change " << cutAt);
    memory_fs::Clear();
    EXPECT_TRUE(memory_fs::MakeFolders(ToUtf8Path(folder)));
    UseFolderAsExecutableFolder(folder);
    crashCase.prepare(folder);
    memory_fs::FlushEverything();
    seam::Fault cut;
    cut.calls = seam::OfClass(seam::kChangesDisk);
    cut.action = seam::Action::kRunFirst;
    cut.first = cutAt;
    cut.run = [powerLoss] { memory_fs::CutPower(powerLoss); };
    const int id = seam::Arm(cut);
    const int32_t result = crashCase.operation();
    const bool met = seam::Seen(id) >= cutAt;
    RestoreKeepingReplacements();
    if (!met) memory_fs::CutPower(powerLoss);
    memory_fs::Reboot();
    ++runs;
    crashCase.check(folder, !met && crashCase.flushedWhenDone);
    if (!met) {
      EXPECT_TRUE(result == 1 || !crashCase.resultTellsCompletion)
          << "without a power cut";
      break;
    }
    if (cutAt > 2000) {
      ADD_FAILURE() << "the operation never ran to its end";
      break;
    }
  }
  memory_fs::Uninstall();
  return runs;
}

#endif

// The count of changes starts afresh in each child. An operation with three changes crashes at 1,
// 2 and 3 and completes at 4, which makes four children at stride 1.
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
    // Another code, such as -1 for a child that could not start, is a test failure and also ends
    // the sweep below, after check() has run.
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
