// The decisions of the test seam, the same for both backends. While nothing
// is armed every entry points at the system's own call (or a test's
// replacement) and none of this runs.
#include "platform/testing/test_seam.h"

#include <cstring>
#include <string>

#include "platform/testing/checked_call.h"

namespace lobbystore::platform {

namespace syscalls {
namespace {

struct ArmedFault {
  seam::Fault fault;
  int seen = 0;
};

// What the next call of a repeating transfer gets after a short one.
struct Repeat {
  bool pending = false;
  size_t index = 0;
  Verdict verdict = Verdict::kPass;
  uint32_t error = 0;
};

struct SeamState {
  std::vector<ArmedFault> faults;
  bool watching = false;
  bool countingChanges = false;
  int changesSeen = 0;
  int crashAt = 0;
  bool recording = false;
  std::vector<seam::CallEvent> events;
  Repeat repeat;
  bool running = false;  // inside a fault's own code
};

SeamState& State() {
  static SeamState* state = new SeamState();  // never destroyed
  return *state;
}

// Puts the checking wrappers in front of every entry.
void Watch() {
  SeamState& state = State();
  if (state.watching) return;
  state.watching = true;
  const std::span<Entry> table = Table();
  const std::span<const CheckedCall> checked = CheckedCalls();
  for (size_t i = 0; i < table.size(); ++i) {
    table[i].current = checked[i].checked;
  }
}

bool Matches(const seam::Calls& calls, const Entry& entry,
             const CheckedCall& call, uint32_t classes) {
  if (calls.name != nullptr && std::strcmp(calls.name, entry.name) != 0) {
    return false;
  }
  if ((classes & calls.classes) != calls.classes) return false;
  return calls.group == Group::kAny || calls.group == call.group;
}

bool Hits(ArmedFault& armed) {
  ++armed.seen;
  const int into = armed.seen - armed.fault.first;
  return into >= 0 && into < armed.fault.count;
}

uint32_t KeptBytes(const seam::Fault& fault, uint32_t size) {
  if (fault.dropBytes != 0) {
    return size > fault.dropBytes ? size - fault.dropBytes : size;
  }
  if (fault.keepDenominator == 0) return 0;
  return static_cast<uint32_t>(uint64_t{size} * fault.keepNumerator /
                               fault.keepDenominator);
}

Decision Fail(uint32_t error) {
  return Decision{Verdict::kFail, 0, false, error};
}

// A shortened transfer. Where the backend asks again for the rest, the
// repeat gets the end of the data (a read) or the failure (a write, or
// kShortenThenFail).
Decision Shorten(size_t index, const CheckedCall& call, uint32_t classes,
                 const seam::Fault& fault, uint32_t size) {
  const bool thenFail = fault.action == seam::Action::kShortenThenFail;
  const bool reads = (classes & seam::kReadsData) != 0;
  const uint32_t kept = KeptBytes(fault, size);
  if (kept >= size) return Decision{};
  if (call.afterShort == AfterShort::kNothing) {
    return Decision{Verdict::kShorten, kept, thenFail, fault.error};
  }
  const uint32_t error = thenFail ? fault.error : ErrorDiskFull();
  const Verdict after =
      reads && !thenFail ? Verdict::kEndOfData : Verdict::kFail;
  if (kept == 0) return Decision{after, 0, false, error};
  State().repeat = Repeat{true, index, after, error};
  return Decision{Verdict::kShorten, kept, false, 0};
}

void Record(const Entry& entry, const CheckedCall& call, uint32_t classes,
            const CallFacts& facts) {
  State().events.push_back(seam::CallEvent{entry.name, call.group, classes,
                                           facts.size, facts.offset,
                                           facts.length, facts.unlock});
}

void CountChange() {
  SeamState& state = State();
  ++state.changesSeen;
  if (state.crashAt != 0 && state.changesSeen == state.crashAt) {
    EndProcessNow(seam::kCrashExitCode);
  }
}

// Runs a fault's own code with the seam out of the way.
void RunFirst(const seam::Fault& fault) {
  if (!fault.run) return;
  const std::function<void()> run = fault.run;
  State().running = true;
  run();
  State().running = false;
}

}  // namespace

Decision Decide(size_t index, const CallFacts& facts) {
  SeamState& state = State();
  if (state.running) return Decision{};
  const Entry& entry = Table()[index];
  const CheckedCall& call = CheckedCalls()[index];
  const uint32_t classes = call.classes | facts.classes;
  if (state.repeat.pending) {
    const Repeat repeat = state.repeat;
    state.repeat = Repeat{};
    if (repeat.index == index) {
      return Decision{repeat.verdict, 0, false, repeat.error};
    }
  }
  if (state.recording) Record(entry, call, classes, facts);
  if ((classes & seam::kChangesDisk) != 0 && state.countingChanges) {
    CountChange();
  }
  Decision decision;
  bool decided = false;
  for (size_t i = 0; i < state.faults.size(); ++i) {
    if (!Matches(state.faults[i].fault.calls, entry, call, classes)) continue;
    if (!Hits(state.faults[i]) || decided) continue;
    const seam::Fault fault = state.faults[i].fault;
    switch (fault.action) {
      case seam::Action::kFail:
        decision = Fail(fault.error);
        decided = true;
        break;
      case seam::Action::kShorten:
      case seam::Action::kShortenThenFail:
        if ((classes & (seam::kReadsData | seam::kWritesData)) != 0) {
          decision = Shorten(index, call, classes, fault, facts.size);
          decided = true;
        }
        break;
      case seam::Action::kRunFirst:
        RunFirst(fault);
        break;
    }
  }
  return decision;
}

}  // namespace syscalls

namespace seam {

using syscalls::Entry;
using syscalls::State;
using syscalls::Table;

int Arm(const Fault& fault) {
  State().faults.push_back(syscalls::ArmedFault{fault, 0});
  syscalls::Watch();
  return static_cast<int>(State().faults.size()) - 1;
}

int Seen(int id) {
  const auto& faults = State().faults;
  if (id < 0 || static_cast<size_t>(id) >= faults.size()) return 0;
  return faults[static_cast<size_t>(id)].seen;
}

void CrashAtChange(int n) {
  CountChanges();
  State().crashAt = n;
}

void CountChanges() {
  State().countingChanges = true;
  State().changesSeen = 0;
  syscalls::Watch();
}

int ChangesSeen() { return State().changesSeen; }

void RecordCalls() {
  State().recording = true;
  State().events.clear();
  syscalls::Watch();
}

const std::vector<CallEvent>& RecordedCalls() { return State().events; }

void Restore() {
  syscalls::SeamState& state = State();
  state = syscalls::SeamState{};
  for (Entry& entry : Table()) {
    entry.next = entry.original;
    entry.current = entry.original;
  }
}

}  // namespace seam

}  // namespace lobbystore::platform
