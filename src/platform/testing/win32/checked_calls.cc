// How the seam checks each call of the Windows table, the end of the
// process for CrashAtChange, and the values the seam can put in place of the
// system's.
#include <io.h>

#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>

#include "platform/ascii.h"
#include "platform/testing/checked_call.h"
#include "platform/win32/system_calls.h"

namespace lobbystore::platform {
namespace {

namespace sys = win32::sys;
using syscalls::AfterShort;
using syscalls::CallFacts;
using syscalls::Decision;
using syscalls::FailsAllOnes;
using syscalls::FailsWith;
using syscalls::FailsZero;
using syscalls::Plain;
using syscalls::ReleaseFailsAllOnes;
using syscalls::ReleaseFailsZero;
using syscalls::StdioTransfer;
using syscalls::Verdict;
using namespace seam;  // NOLINT(build/namespaces): the classes of the rows

// CreateFileW: an open that may create or empty the file changes the disk.
struct CreateFileShape : Plain<FailsWith::kAllOnes> {
  static CallFacts Facts(const wchar_t*, DWORD access, DWORD,
                         SECURITY_ATTRIBUTES*, DWORD creation, DWORD, HANDLE) {
    CallFacts facts;
    if (creation != OPEN_EXISTING) facts.classes |= seam::kChangesDisk;
    if ((access & GENERIC_WRITE) != 0) facts.classes |= seam::kOpensForWriting;
    return facts;
  }
};

// _wfopen: "wb" creates or empties the file.
struct WfopenShape : Plain<FailsWith::kZero> {
  static CallFacts Facts(const wchar_t*, const wchar_t* mode) {
    CallFacts facts;
    if (mode != nullptr && mode[0] != L'r') {
      facts.classes = seam::kChangesDisk | seam::kOpensForWriting;
    }
    return facts;
  }
};

template <bool kUnlock>
struct LockShape : Plain<FailsWith::kZero> {
  static CallFacts Facts(HANDLE, DWORD offsetLow, DWORD offsetHigh,
                         DWORD lengthLow, DWORD lengthHigh) {
    CallFacts facts;
    facts.offset = (uint64_t{offsetHigh} << 32) | offsetLow;
    facts.length = (uint64_t{lengthHigh} << 32) | lengthLow;
    facts.unlock = kUnlock;
    return facts;
  }
};

// GetPrivateProfileStringW reports a failure as no text at all.
struct ProfileTextShape {
  static constexpr AfterShort kAfterShort = AfterShort::kNothing;
  template <typename... A>
  static CallFacts Facts(A...) {
    return {};
  }
  static DWORD Apply(const Decision& decision,
                     DWORD (*next)(const wchar_t*, const wchar_t*,
                                   const wchar_t*, wchar_t*, DWORD,
                                   const wchar_t*),
                     const wchar_t* section, const wchar_t* key,
                     const wchar_t* fallback, wchar_t* out, DWORD capacity,
                     const wchar_t* path) {
    if (decision.verdict == Verdict::kPass) {
      return next(section, key, fallback, out, capacity, path);
    }
    if (out != nullptr && capacity != 0) out[0] = 0;
    ::SetLastError(decision.error);
    return 0;
  }
};

// A call that cannot fail.
struct NeverFails {
  static constexpr AfterShort kAfterShort = AfterShort::kNothing;
  template <typename... A>
  static CallFacts Facts(A...) {
    return {};
  }
  template <typename R, typename... A>
  static R Apply(const Decision&, R (*next)(A...), A... args) {
    return next(args...);
  }
};

// ReadFile and WriteFile: TRUE with the bytes moved, which may be fewer than
// asked, as the system reports them.
struct Transfer {
  static constexpr AfterShort kAfterShort = AfterShort::kNothing;
  template <typename B>
  static CallFacts Facts(HANDLE, B, DWORD size, DWORD*, OVERLAPPED*) {
    return {0, size};
  }
  template <typename B>
  static BOOL Apply(const Decision& decision,
                    BOOL (*next)(HANDLE, B, DWORD, DWORD*, OVERLAPPED*),
                    HANDLE file, B buffer, DWORD size, DWORD* done,
                    OVERLAPPED* overlapped) {
    switch (decision.verdict) {
      case Verdict::kPass:
        return next(file, buffer, size, done, overlapped);
      case Verdict::kShorten: {
        const BOOL ok = next(file, buffer, decision.kept, done, overlapped);
        if (!ok || !decision.thenFail) return ok;
        break;
      }
      case Verdict::kEndOfData:
        if (done != nullptr) *done = 0;
        return TRUE;
      case Verdict::kFail:
        if (done != nullptr) *done = 0;
        break;
    }
    ::SetLastError(decision.error);
    return FALSE;
  }
};

const syscalls::CheckedCall kCheckedCalls[] = {
    LOBBYSTORE_WIN32_SYSTEM_CALLS(LOBBYSTORE_CHECKED_CALL)};
static_assert(std::size(kCheckedCalls) == sys::kCallCount,
              "one checked call per entry, in the order of the calls");

}  // namespace

std::span<const syscalls::CheckedCall> syscalls::CheckedCalls() {
  return kCheckedCalls;
}

void syscalls::EndProcessNow(int exitCode) {
  // No exit code of the C runtime runs, so no stream buffer is flushed.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  _exit(exitCode);
}

// Values in place of the system's, for the seam.
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600u;

uint64_t frozenSeconds = 0;
time_t FrozenTime(time_t* out) {
  const auto now = static_cast<time_t>(frozenSeconds);
  if (out != nullptr) *out = now;
  return now;
}
void FrozenSystemTime(SYSTEMTIME* now) {
  const uint64_t ticks = (frozenSeconds + kEpochDifference) * 10000000u;
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(ticks);
  fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  FileTimeToSystemTime(&fileTime, now);
}

uint64_t reportedSize = 0;
BOOL SizeReported(HANDLE file, LARGE_INTEGER* size) {
  if (!::GetFileSizeEx(file, size)) return FALSE;
  size->QuadPart = static_cast<LONGLONG>(reportedSize);
  return TRUE;
}

std::u16string hiddenModule;
HMODULE ModuleHandleHiding(const wchar_t* name) {
  if (name != nullptr) {
    const wchar_t* slash = std::wcsrchr(name, L'\\');
    const auto* base =
        reinterpret_cast<const char16_t*>(slash == nullptr ? name : slash + 1);
    if (ascii::EqualFolded(base, hiddenModule.c_str())) return nullptr;
  }
  return ::GetModuleHandleW(name);
}

template <typename Fn>
void Replace(const char* name, Fn fn) {
  seam::SetSystemCall(name, reinterpret_cast<seam::AnyCall>(fn));
}

}  // namespace

void seam::FreezeClock(uint64_t unixSeconds) {
  frozenSeconds = unixSeconds;
  Replace("time", &FrozenTime);
  Replace("GetSystemTime", &FrozenSystemTime);
}

void seam::ReportFileSize(uint64_t size) {
  reportedSize = size;
  Replace("GetFileSizeEx", &SizeReported);
}

void seam::HideLoadedModule(const char16_t* moduleName) {
  hiddenModule = moduleName != nullptr ? moduleName : u"";
  Replace("GetModuleHandleW", &ModuleHandleHiding);
}

}  // namespace lobbystore::platform
