// Arbitrary call sequences through FileWriter, checked against a model of
// the file: every result, and the file's bytes after each close, must be
// what the model says.
//
// Input: one operation per step: a kind, then for the writes a signed 16-bit
// offset (WriteAt) and a length, all from the end (fuzz_input.h); the data
// of the writes, in order, from the front.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/paths.h"
#include "fuzz_input.h"
#include "lobbystore/interfaces.h"
#include "memory_host.h"
#include "platform/platform.h"

namespace {

using lobbystore::IFileWriter;
constexpr char16_t kRelative[] = u"Logs\\Deep\\out.txt";

void Check(bool condition) {
  if (!condition) std::abort();
}

// The writer's file, in memory below the executable's folder.
class ExeFolder {
 public:
  ExeFolder() { fuzz::UseMemoryHost(); }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes;
    fuzz::memory_fs::GetFile(fuzz::GamePath("Logs/Deep/out.txt"), &bytes);
    return bytes;
  }
  void Remove() const { fuzz::memory_fs::Remove(fuzz::GamePath("Logs")); }
};

// What the file must hold: its bytes and the writer's position.
struct Model {
  bool open = false;
  bool exists = false;
  std::vector<uint8_t> bytes;
  size_t position = 0;

  // An empty write past the end leaves the size as it is.
  void WriteAt(size_t at, const uint8_t* data, size_t size) {
    if (size > 0 && bytes.size() < at + size) bytes.resize(at + size, 0);
    if (size > 0) std::memcpy(bytes.data() + at, data, size);
    position = at + size;
  }
};

// A write's data: an empty one still passes the caller's pointer rather
// than null.
std::vector<uint8_t> TakeData(FuzzedDataProvider& in) {
  return fuzz::TakeBytes(in, in.ConsumeIntegral<uint8_t>());
}

void CloseAndCompare(IFileWriter* writer, Model* model,
                     const ExeFolder& folder) {
  writer->Close();
  model->open = false;
  if (model->exists) Check(folder.Bytes() == model->bytes);
}

void Step(IFileWriter* writer, Model* model, FuzzedDataProvider& in,
          const ExeFolder& folder) {
  const int kind = in.ConsumeIntegral<uint8_t>() % 9;
  switch (kind) {
    case 0:
    case 1: {
      // Modes 1 (empty the file) and 2 (keep it); any other opens nothing.
      const int32_t mode = kind == 0 ? in.ConsumeIntegralInRange(1, 3) : 2;
      const bool opens = !model->open && (mode == 1 || mode == 2);
      Check(writer->Open(kRelative, mode) == (opens ? 1 : 0));
      if (opens) {
        model->open = true;
        model->exists = true;
        model->position = 0;
        if (mode == 1) model->bytes.clear();
      }
      break;
    }
    case 2:
      CloseAndCompare(writer, model, folder);
      break;
    case 3: {
      const std::vector<uint8_t> data = TakeData(in);
      Check(writer->Write(data.data(), static_cast<uint32_t>(data.size())) ==
            (model->open ? 1 : 0));
      if (model->open)
        model->WriteAt(model->position, data.data(), data.size());
      break;
    }
    case 4: {
      std::vector<uint8_t> data = TakeData(in);
      std::u16string text;
      for (size_t i = 0; i + 1 < data.size(); i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
      }
      text = text.c_str();
      Check(writer->WriteLine(text.c_str()) == (model->open ? 1 : 0));
      if (model->open) {
        std::vector<uint8_t> line;
        for (char16_t c : text) {
          line.push_back(static_cast<uint8_t>(c & 0xFF));
          line.push_back(static_cast<uint8_t>(c >> 8));
        }
        line.insert(line.end(), {0x0D, 0x00, 0x0A, 0x00});
        model->WriteAt(model->position, line.data(), line.size());
      }
      break;
    }
    case 5: {
      const std::vector<uint8_t> data = TakeData(in);
      Check(writer->WriteAtStart(data.data(),
                                 static_cast<uint32_t>(data.size())) ==
            (model->open ? 1 : 0));
      if (model->open) model->WriteAt(0, data.data(), data.size());
      break;
    }
    case 6: {
      const int16_t offset = in.ConsumeIntegral<int16_t>();
      const std::vector<uint8_t> data = TakeData(in);
      // A negative offset writes nothing and moves nothing.
      const bool writes = model->open && offset >= 0;
      Check(writer->WriteAt(data.data(), static_cast<uint32_t>(data.size()),
                            offset) == (writes ? 1 : 0));
      if (writes) {
        model->WriteAt(static_cast<size_t>(offset), data.data(), data.size());
      }
      break;
    }
    case 7: {
      const std::vector<uint8_t> data = TakeData(in);
      Check(
          writer->WriteAtEnd(data.data(), static_cast<uint32_t>(data.size())) ==
          (model->open ? 1 : 0));
      if (model->open) {
        model->WriteAt(model->bytes.size(), data.data(), data.size());
      }
      break;
    }
    default:
      // A name the writer must refuse, open or not.
      Check(writer->Open(u"Logs\\bad*name.txt", 2) == 0);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ExeFolder folder;
  folder.Remove();
  auto* writer =
      static_cast<IFileWriter*>(CreateObject(lobbystore::kFileWriterId));
  if (writer == nullptr) std::abort();
  Model model;
  FuzzedDataProvider in(data, size);
  for (int steps = 0; in.remaining_bytes() > 0 && steps < 64; ++steps) {
    Step(writer, &model, in, folder);
  }
  CloseAndCompare(writer, &model, folder);
  writer->Release();
  return 0;
}
