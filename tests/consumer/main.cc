// A host built against an installed lobbystore: the headers, the version
// macros, the library's one export and the host kit, found through the
// CMake package or pkg-config.
#include <cstdio>
#include <cstring>

#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "lobbystore/version.h"

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAIL: %s\n", what);
    ++failures;
  }
}

// An object of the class is made through the export and ends again.
template <typename Interface>
void MakeAndEnd(uint32_t classId, const char* name) {
  auto* object = static_cast<Interface*>(CreateObject(classId));
  Expect(object != nullptr, name);
  if (object == nullptr) return;
  Expect(object->GetClassId() == classId, name);
  object->Release();
}

void MakeEveryClass() {
  using namespace lobbystore;
#define LOBBYSTORE_MAKE_AND_END(name, id, slotCount) \
  MakeAndEnd<I##name>(id, #name);
  LOBBYSTORE_CLASSES(LOBBYSTORE_MAKE_AND_END)
#undef LOBBYSTORE_MAKE_AND_END
}

// WriteLine takes its block from the host allocator: it works only when
// the host kit was loaded before the library was used.
void WriteThroughHostKit() {
  auto* writer = static_cast<lobbystore::IFileWriter*>(
      CreateObject(lobbystore::kFileWriterId));
  Expect(writer != nullptr, "FileWriter");
  if (writer == nullptr) return;
  Expect(writer->Open(u"output\\written.txt", 1) == 1, "Open");
  Expect(writer->WriteLine(u"written by the consumer") == 1, "WriteLine");
  writer->Close();
  writer->Release();
}

}  // namespace

int main() {
  Expect(std::strcmp(LOBBYSTORE_VERSION_STRING, EXPECTED_VERSION) == 0,
         "LOBBYSTORE_VERSION_STRING");
  Expect(LOBBYSTORE_VERSION_MAJOR >= 1, "LOBBYSTORE_VERSION_MAJOR");
  MakeEveryClass();
  WriteThroughHostKit();
  Expect(hostkit_alloc_live_blocks() == 0, "no live host blocks");
  std::printf("lobbystore %s: %s\n", LOBBYSTORE_VERSION_STRING,
              failures == 0 ? "ok" : "failed");
  return failures == 0 ? 0 : 1;
}
