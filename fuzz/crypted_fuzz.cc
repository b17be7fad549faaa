// Arbitrary SIStorg.dat contents through the record queue: an append on top
// of the file and a drain; a drain of the file as it came; a read, an append
// and the end of the object with records loaded. The fuzz
// build's cipher passes bytes through, so an input is the plain header
// followed by the plain records, and the record walk itself is what runs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "crypted/si_record_storage.h"
#include "frame/paths.h"
#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/interfaces.h"
#include "platform/platform.h"

namespace {

using lobbystore::ISiRecordStorage;

// A folder that stands for the executable folder, with config\Dynamic.
class Folder {
 public:
  Folder() {
    const auto stamp =
        std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = std::filesystem::temp_directory_path() /
            ("lobbystore-fuzz-crypted-" + std::to_string(stamp));
    std::filesystem::create_directories(root_ / "config" / "Dynamic");
    const std::string exe = (root_ / "host.exe").string();
    exePath_.assign(exe.begin(), exe.end());
    lobbystore::platform::SetExecutablePathForTesting(exePath_.c_str());
    lobbystore::ResolveDataPath(u"config\\Dynamic\\SIStorg.dat", queue_,
                                lobbystore::kPathCapacity);
  }
  ~Folder() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }

  const char16_t* queue() const { return queue_; }

 private:
  std::filesystem::path root_;
  std::u16string exePath_;
  char16_t queue_[lobbystore::kPathCapacity] = {};
};

void WriteQueue(const Folder& folder, const uint8_t* data, size_t size) {
  lobbystore::platform::File file = lobbystore::platform::File::Open(
      folder.queue(), lobbystore::platform::Access::kWrite,
      lobbystore::platform::Share::kNone,
      lobbystore::platform::Disposition::kCreateAlways);
  if (!file.IsOpen()) std::abort();
  uint32_t written = 0;
  if (size > 0 && !file.Write(data, static_cast<uint32_t>(size), &written)) {
    std::abort();
  }
}

// Hands out every record, reading each entry byte so that a pointer or
// count that reaches outside the plain data shows.
void Drain(ISiRecordStorage* queue) {
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* entries = nullptr;
  int32_t remaining = 0;
  volatile uint8_t sum = 0;
  while (queue->ReadRecord(&type, &count, &entries, &remaining) == 1) {
    const size_t bytes =
        size_t{count} * lobbystore::SiRecordStorage::kEntrySize;
    for (size_t i = 0; i < bytes; ++i) sum = sum + entries[i];
    if (remaining == 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  static const std::vector<uint8_t> entries(
      lobbystore::SiRecordStorage::kEntrySize, 0x5A);

  WriteQueue(folder, data, size);
  auto* queue = static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
  queue->AppendRecord(size > 0 ? data[0] : 0, 1, entries.data());
  Drain(queue);
  queue->Release();

  WriteQueue(folder, data, size);
  queue = static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
  Drain(queue);
  queue->Release();

  // One record handed out, an append beside the loaded set, and the object
  // ends with the rest still loaded.
  WriteQueue(folder, data, size);
  queue = static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* first = nullptr;
  int32_t remaining = 0;
  queue->ReadRecord(&type, &count, &first, &remaining);
  queue->AppendRecord(2, 1, entries.data());
  queue->Release();
  lobbystore::platform::DeleteFile(folder.queue());

  if (hostkit_alloc_live_blocks() != 0 || hostkit_cipher_live_objects() != 0) {
    std::abort();
  }
  return 0;
}
