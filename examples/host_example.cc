// An example host: saves and loads a buddy list, saves and lists an
// account, writes and reads a text file. Every file lands below the folder
// of this program; LOBBYSTORE_LOG=512 shows the library's own account of
// each step on stderr.
//
// The program links the host kit (factory, Utility) and the library; the
// host kit is linked so that its modules are loaded before the library is
// first used, which is where the library looks for them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "lobbystore/version.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using lobbystore::AccountList;
using lobbystore::AccountRecord;
using lobbystore::BuddyList;

// The library resolves relative paths against the executable's folder.
std::filesystem::path ProgramFolder() {
#if defined(_WIN32)
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

// Objects end through their Release slot, never through delete.
template <typename Interface>
struct Releaser {
  void operator()(Interface* object) const { object->Release(); }
};
template <typename Interface>
using Object = std::unique_ptr<Interface, Releaser<Interface>>;

template <typename Interface>
Object<Interface> Make(uint32_t classId) {
  return Object<Interface>(static_cast<Interface*>(CreateObject(classId)));
}

bool Step(bool ok, const char* what) {
  std::printf("%-44s %s\n", what, ok ? "ok" : "FAILED");
  return ok;
}

bool SaveAndLoadBuddyList() {
  auto buddies = Make<lobbystore::IBuddyServerDataStorage>(
      lobbystore::kBuddyServerDataStorageId);
  if (!Step(buddies != nullptr, "make BuddyServerDataStorage")) return false;

  // 120805 bytes: on the heap, not the stack.
  auto list = std::make_unique<BuddyList>();
  list->OwnerUin = 123456;
  list->RelationCount = 2;
  list->Relations[0].BuddyUin = 200001;
  list->Relations[0].DetailWord = 7;
  list->Relations[1].BuddyUin = 200002;
  std::memcpy(list->Relations[1].ShortText, u"Ann", sizeof(u"Ann"));
  bool ok = Step(buddies->SaveBuddyList(123456, list.get(), 0) == 1,
                 "SaveBuddyList 123456");

  auto loaded = std::make_unique<BuddyList>();
  ok = Step(buddies->LoadBuddyList(123456, loaded.get()) == 1 &&
                loaded->RelationCount == 2 &&
                loaded->Relations[1].BuddyUin == 200002 &&
                std::u16string(loaded->Relations[1].ShortText) == u"Ann",
            "LoadBuddyList 123456 gives the two buddies") &&
       ok;

  uint32_t detail = 0;
  ok = Step(buddies->GetBuddyDetailWord(123456, 200001, &detail) == 1 &&
                detail == 7,
            "GetBuddyDetailWord 200001") &&
       ok;

  // An unknown user is no failure: 1, and the buffer is left as it was.
  auto untouched = std::make_unique<BuddyList>();
  untouched->RelationCount = 99;
  ok = Step(buddies->LoadBuddyList(654321, untouched.get()) == 1 &&
                untouched->RelationCount == 99,
            "LoadBuddyList of an unknown user leaves it") &&
       ok;
  return ok;
}

bool SaveAndListAccount() {
  auto accounts =
      Make<lobbystore::IAccountDataStorage>(lobbystore::kAccountDataStorageId);
  if (!Step(accounts != nullptr, "make AccountDataStorage")) return false;

  AccountRecord record = {};
  record.Size = sizeof(record);
  record.Uin = 123456;
  std::memcpy(record.AccountName, u"player", sizeof(u"player"));
  bool ok = Step(accounts->SaveAccount(&record) == 1, "SaveAccount 123456");

  AccountList list = {};
  ok = Step(accounts->LoadAccountList(&list) == 1 && list.Count == 1 &&
                list.Records[0].Uin == 123456 &&
                std::u16string(list.Records[0].AccountName) == u"player",
            "LoadAccountList lists it") &&
       ok;

  AccountRecord last = {};
  ok = Step(accounts->GetLastAccount(&last) == 1 && last.Uin == 123456,
            "GetLastAccount is 123456") &&
       ok;
  return ok;
}

bool WriteAndReadTextFile() {
  auto writer = Make<lobbystore::IFileWriter>(lobbystore::kFileWriterId);
  auto reader =
      Make<lobbystore::ITextFileReader>(lobbystore::kTextFileReaderId);
  if (!Step(writer != nullptr && reader != nullptr,
            "make FileWriter and TextFileReader")) {
    return false;
  }

  // Mode 1 empties the file; Open makes the folders. The reader skips the
  // first two bytes of a file unread, so the writer puts the byte-order
  // mark there.
  static const uint8_t kByteOrderMark[] = {0xFF, 0xFE};
  bool ok = Step(writer->Open(u"notes\\hello.txt", 1) == 1 &&
                     writer->Write(kByteOrderMark, 2) == 1 &&
                     writer->WriteLine(u"first line") == 1 &&
                     writer->WriteLine(u"second line") == 1,
                 "FileWriter writes notes\\hello.txt");
  writer->Close();

  char16_t line[64] = {};
  int32_t length = 0;
  ok =
      Step(reader->Open(u"notes\\hello.txt") == 1, "TextFileReader opens it") &&
      ok;
  ok = Step(reader->ReadLine(line, 64, &length) == 1 &&
                std::u16string(line) == u"first line",
            "ReadLine: first line") &&
       ok;
  ok = Step(reader->ReadLine(line, 64, &length) == 1 &&
                std::u16string(line) == u"second line",
            "ReadLine: second line") &&
       ok;
  ok =
      Step(reader->ReadLine(line, 64, &length) == 0, "ReadLine: no more") && ok;
  // The file's text lives in a host block until Close.
  reader->Close();
  return ok;
}

}  // namespace

int main() {
  std::printf("lobbystore %s\n", LOBBYSTORE_VERSION_STRING);
  // The buddy and account files go to config\Dynamic, which the library
  // does not create.
  // Each run starts from no files of its own, so that it shows the same.
  const std::filesystem::path folder = ProgramFolder();
  std::error_code error;
  for (const char* own :
       {"config/Dynamic/Buddies.dat", "config/Dynamic/Account.cfg",
        "config/Users", "notes"}) {
    std::filesystem::remove_all(folder / own, error);
  }
  std::filesystem::create_directories(folder / "config" / "Dynamic", error);
  if (!Step(!error, "make config/Dynamic beside the program")) return 1;

  bool ok = SaveAndLoadBuddyList();
  ok = SaveAndListAccount() && ok;
  ok = WriteAndReadTextFile() && ok;
  ok = Step(hostkit_alloc_live_blocks() == 0, "every host block given back") &&
       ok;
  std::printf("example: %s\n", ok ? "all steps passed" : "some steps FAILED");
  return ok ? 0 : 1;
}
