// The family reader and writer with fuzzed ids, sizes, age limits (negative
// hours included) and files, checked against a model: a record written now
// reads back whole at its own size and at no other, while the age limit
// admits it; a file of the input's bytes reads only when its length and
// stamp say so, and then gives exactly its data.
//
// Input: the choices, the age limit in hours, a family id and a size, from
// the end (fuzz_input.h); the data is the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "family/family_record.h"
#include "frame/paths.h"
#include "fuzz_input.h"
#include "lobbystore/host_services.h"
#include "lobbystore/interfaces.h"
#include "memory_host.h"
#include "platform/platform.h"

namespace {

using lobbystore::IFamilyInfoReader;
using lobbystore::IFamilyInfoWriter;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The host's configuration: every age limit is the input's.
class AgeLimit : public lobbystore::ConfigSource {
 public:
  void LS_CALL Unused0() override {}
  void LS_CALL Unused1() override {}
  void LS_CALL Unused2() override {}
  void LS_CALL Unused3() override {}
  void LS_CALL Unused4() override {}
  int32_t LS_CALL GetConfigInt(const char16_t*, const char16_t*, int32_t* value,
                               int32_t) override {
    *value = hours;
    return 1;
  }
  int32_t hours = 24;
};

std::string FamilyFile(int32_t id) {
  return fuzz::GamePath("config/Dynamic/FamilyInfo/" + std::to_string(id) +
                        ".data");
}

// The model of the age test: now - stamp, wrapping, within hours * 3600
// taken as a wrapping 32-bit product widened with its sign.
bool Admits(int32_t hours, uint64_t stamp, uint64_t now) {
  const int32_t seconds =
      static_cast<int32_t>(static_cast<uint32_t>(hours) * 3600u);
  return now - stamp <= static_cast<uint64_t>(int64_t{seconds});
}

// The read's result when the model knows it: the clock may tick between
// the two readings, and then either answer is right.
void CheckRead(int32_t result, bool sized, int32_t hours, uint64_t stamp,
               uint64_t before, uint64_t after) {
  if (!sized) {
    Check(result == 0);
    return;
  }
  const bool early = Admits(hours, stamp, before);
  if (early == Admits(hours, stamp, after)) Check(result == (early ? 1 : 0));
}

uint64_t StampOf(const uint8_t* bytes) {
  uint64_t stamp = 0;
  for (int i = 7; i >= 0; --i) stamp = (stamp << 8) | bytes[i];
  return stamp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseMemoryHost();
  static AgeLimit config;
  FuzzedDataProvider input(data, size);
  // The input's bytes as the family file, or a record written now; the
  // record is the position's or the family's.
  const bool fileFromInput = input.ConsumeBool();
  const bool position = input.ConsumeBool();
  // A size in the last 256 below 4 GiB, with a small buffer behind it: the
  // file's length plus the stamp must not wrap to match, and nothing may be
  // written past the buffer.
  const bool huge = input.ConsumeBool();
  config.hours = input.ConsumeIntegral<int32_t>();
  const int32_t id = input.ConsumeIntegral<int32_t>();
  const uint32_t asked = huge ? UINT32_MAX - input.ConsumeIntegral<uint8_t>()
                              : input.ConsumeIntegral<uint16_t>();
  const size_t buffer = huge ? 64 : asked;
  const std::vector<uint8_t> rest = fuzz::TakeRest(input);
  const uint8_t* payload = rest.data();
  const size_t payloadSize = rest.size();

  auto* writer = static_cast<IFamilyInfoWriter*>(
      CreateObject(lobbystore::kFamilyInfoWriterId));
  auto* reader = static_cast<IFamilyInfoReader*>(
      CreateObject(lobbystore::kFamilyInfoReaderId));
  Check(reader->SetConfigSource(&config) == 1);
  std::vector<uint8_t> out(buffer + 1, 0xA5);

  if (fileFromInput) {
    // The input's bytes as the family file of the id, whole.
    if (id >= 0) {
      fuzz::memory_fs::MakeFolders(fuzz::GamePath("config/Dynamic/FamilyInfo"));
      fuzz::memory_fs::PutFile(FamilyFile(id), payload, payloadSize);
    }
    const uint64_t before = lobbystore::family::CurrentStamp();
    const int32_t result = reader->ReadFamilyInfo(id, out.data(), asked);
    const uint64_t after = lobbystore::family::CurrentStamp();
    const bool sized =
        id >= 0 && asked > 0 && payloadSize == uint64_t{asked} + 8u;
    CheckRead(result, sized, config.hours, sized ? StampOf(payload) : 0, before,
              after);
    if (result == 1) {
      Check(std::memcmp(out.data(), payload + 8, asked) == 0);
    }
    Check(out[buffer] == 0xA5);
  } else {
    // A record written now: read back at its own size, and refused at any
    // other.
    const uint64_t written = lobbystore::family::CurrentStamp();
    const bool writes = payloadSize > 0 && (position || id >= 0);
    const uint32_t length = static_cast<uint32_t>(payloadSize);
    Check((position ? writer->WritePositionInfo(payload, length)
                    : writer->WriteFamilyInfo(id, payload, length)) ==
          (writes ? 1 : 0));
    if (writes) {
      std::vector<uint8_t> back(payloadSize + 1, 0xA5);
      const int32_t result =
          position ? reader->ReadPositionInfo(back.data(), length)
                   : reader->ReadFamilyInfo(id, back.data(), length);
      const uint64_t after = lobbystore::family::CurrentStamp();
      // The record's age is at most after - written: a limit that admits
      // that admits the record.
      if (Admits(config.hours, written, after)) Check(result == 1);
      if (result == 1) {
        Check(std::memcmp(back.data(), payload, payloadSize) == 0);
      }
      Check(back[payloadSize] == 0xA5);
      if (asked != payloadSize) {
        Check((position ? reader->ReadPositionInfo(out.data(), asked)
                        : reader->ReadFamilyInfo(id, out.data(), asked)) == 0);
        Check(out[buffer] == 0xA5);
      }
    }
  }
  reader->ClearConfigSource();
  // Without a configuration nothing is served.
  if (id >= 0) Check(reader->ReadFamilyInfo(id, out.data(), asked) == 0);
  reader->Release();
  writer->Release();
  fuzz::memory_fs::Remove(fuzz::GamePath("config"));
  return 0;
}
