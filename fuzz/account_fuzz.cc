// Arbitrary bytes as Account.cfg, as an account's Config.ini and as
// Info.ini, through every account operation, and as settings files through
// the settings functions. The list must stay within its bounds and sorted,
// Account.cfg must never shrink, and a delete may only zero one slot.
//
// Input: the choices (the user's slot, one operation, the file the settings
// functions take or the reader that runs) and two lengths from the end
// (fuzz_input.h), the three files from the front (the last takes the rest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "account/login_settings.h"
#include "frame/paths.h"
#include "fuzz_input.h"
#include "lobbystore/interfaces.h"
#include "memory_host.h"
#include "platform/platform.h"
#include "platform/posix/settings_engine.h"
#include "platform/settings.h"

namespace {

using lobbystore::AccountList;
using lobbystore::AccountRecord;
using lobbystore::IAccountDataStorage;
using lobbystore::ProxySettings;

constexpr char16_t kAccountCfg[] = u"Config\\Dynamic\\Account.cfg";
constexpr char16_t kInfoIni[] = u"Config\\Dynamic\\Info.ini";

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

IAccountDataStorage* Setup() {
  // The per-user key is made in memory too, never in the real home.
  fuzz::UseMemoryHost();
  return static_cast<IAccountDataStorage*>(
      CreateObject(lobbystore::kAccountDataStorageId));
}

std::u16string Resolved(const std::u16string& relative) {
  char16_t path[lobbystore::kPathCapacity] = {};
  if (!lobbystore::ResolveDataPath(relative.c_str(), path,
                                   lobbystore::kPathCapacity)) {
    std::abort();
  }
  return path;
}

// Laid straight into memory: the library's own way there (folders made,
// paths mapped, a file opened and written) cost more than the operation
// under test.
void WriteWhole(const std::u16string& relative, const uint8_t* data,
                size_t size) {
  std::string native;
  for (char16_t c : relative) native.push_back(c == u'\\' ? '/' : char(c));
  const std::string folder =
      fuzz::GamePath(native.substr(0, native.rfind('/')));
  if (!fuzz::memory_fs::MakeFolders(folder) ||
      !fuzz::memory_fs::PutFile(fuzz::GamePath(native), data, size)) {
    std::abort();
  }
}

std::vector<uint8_t> ReadWhole(const std::u16string& relative) {
  std::vector<uint8_t> bytes;
  lobbystore::platform::File file = lobbystore::platform::File::Open(
      Resolved(relative).c_str(), lobbystore::platform::Access::kRead,
      lobbystore::platform::Share::kRead,
      lobbystore::platform::Disposition::kOpenExisting);
  uint64_t size = 0;
  if (!file.IsOpen() || !file.Size(&size)) return bytes;
  bytes.resize(static_cast<size_t>(size));
  uint32_t got = 0;
  if (size > 0) file.Read(bytes.data(), static_cast<uint32_t>(size), &got);
  bytes.resize(got);
  return bytes;
}

uint32_t UinAt(const uint8_t* data, size_t size, size_t offset) {
  uint32_t uin = 20000;
  if (offset + 4 <= size) std::memcpy(&uin, data + offset, 4);
  return uin;
}

void CheckList(const AccountList& list) {
  Check(list.Count <= lobbystore::kMaxListedAccounts);
  for (int i = 0; i < list.Count; ++i) {
    Check(list.Records[i].Uin > 10000);
    Check(list.Records[i].Size == sizeof(AccountRecord));
    if (i > 0) Check(list.Records[i - 1].LastTime >= list.Records[i].LastTime);
    bool terminated = false;
    for (char16_t c : list.Records[i].AccountName) terminated |= c == 0;
    Check(terminated);
  }
}

// A delete zeroes at most one slot at a slot boundary and keeps the rest.
void CheckDelete(const std::vector<uint8_t>& before,
                 const std::vector<uint8_t>& after) {
  Check(after.size() >= before.size());
  size_t changedSlot = SIZE_MAX;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    Check(after[i] == 0);
    if (changedSlot == SIZE_MAX) changedSlot = i / 26;
    Check(i / 26 == changedSlot);
  }
  for (size_t i = before.size(); i < after.size(); ++i) {
    Check(after[i] == 0);
    Check(i / 26 == before.size() / 26);
  }
}

// A field text a settings line carries unchanged: ASCII (an 8-bit file
// spells nothing else for sure), no line break, nothing the reader trims
// or unquotes.
bool Plain(const std::u16string& text) {
  if (text.empty()) return true;
  const auto blank = [](char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A;
  };
  if (blank(text.front()) || blank(text.back())) return false;
  if ((text.front() == u'"' || text.front() == u'\'') && text.size() > 1 &&
      text.back() == text.front()) {
    return false;
  }
  for (char16_t c : text) {
    if (c == u'\r' || c == u'\n' || c > 0x7E) return false;
  }
  return true;
}

// What was written is read back: the numbers, every plain text field, and
// the password whatever it holds, since it is stored protected.
void CheckProxyReadBack(const ProxySettings& written,
                        const ProxySettings& back) {
  namespace account = lobbystore::account;
  Check(back.IfUseProxy == (written.IfUseProxy != 0 ? 1 : 0));
  Check(back.ProxyPort == written.ProxyPort);
  Check(account::FieldText(back.ProxyUserPwd) ==
        account::FieldText(written.ProxyUserPwd));
  const std::u16string fields[][2] = {
      {account::FieldText(written.ProxyIP), account::FieldText(back.ProxyIP)},
      {account::FieldText(written.ProxyUserName),
       account::FieldText(back.ProxyUserName)},
      {account::FieldText(written.ProxyDomain),
       account::FieldText(back.ProxyDomain)}};
  bool allPlain = true;
  for (const auto& field : fields) allPlain = allPlain && Plain(field[0]);
  if (!allPlain) return;
  for (const auto& field : fields) Check(field[0] == field[1]);
}

// A name that, cut at a zero character, ends in a blank is another name
// until a rewrite drops the rest of its line and then the blank: the first
// write of such a file can land in another section or key than the later
// ones (as on Windows), so its read-back holds only once the file is
// rewritten.
bool HasNamesARewriteRenames(const std::vector<uint8_t>& bytes) {
  namespace settings = lobbystore::platform::settings;
  const auto endsInBlank = [](const std::u16string& name) {
    return !name.empty() && settings::IsSpace(name.back());
  };
  const settings::Document document =
      settings::Parse(bytes.data(), bytes.size());
  for (const settings::Section& section : document.sections) {
    if (endsInBlank(section.name)) return true;
    for (const settings::Key& key : section.keys) {
      if (endsInBlank(key.name)) return true;
    }
  }
  return false;
}

void ExerciseSettings(const std::u16string& path, const uint8_t* name,
                      size_t nameSize) {
  // A section and key taken from the input, as a hostile caller might.
  // Each read parses the whole file, so each section gets one buffer
  // length, 1 to 8 as the name's first byte picks.
  std::u16string key;
  for (size_t i = 0; i < nameSize && i < 8; ++i) key.push_back(name[i]);
  const char16_t* sections[] = {u"LoginSet", u"ProxySet", u"", key.c_str()};
  char16_t out[8];
  uint32_t capacity = 1u << ((nameSize > 0 ? name[0] : 0) % 4);
  for (const char16_t* section : sections) {
    const uint32_t n = lobbystore::platform::ReadSettingsText(
        path.c_str(), section, key.c_str(), u"\"d\" ", out, capacity);
    Check(n < capacity && out[n] == 0);
    capacity = capacity == 8 ? 1 : capacity * 2;
  }
  lobbystore::platform::ReadSettingsInt(path.c_str(), key.c_str(), key.c_str(),
                                        3);
  lobbystore::platform::WriteSettingsText(path.c_str(), key.c_str(),
                                          u"AccountName", key.c_str());
  char16_t back[16];
  lobbystore::platform::ReadSettingsText(path.c_str(), key.c_str(),
                                         u"AccountName", u"", back, 16);
}

enum class Operation { kRead, kSettings, kProxyWrite, kSave, kDelete };

// One an input, the cheap ones more often: half the inputs delete, a
// quarter save, an eighth write the proxy settings, and a sixteenth each
// read or run the settings functions.
constexpr Operation kOperations[16] = {
    Operation::kRead,       Operation::kSettings, Operation::kProxyWrite,
    Operation::kProxyWrite, Operation::kSave,     Operation::kSave,
    Operation::kSave,       Operation::kSave,     Operation::kDelete,
    Operation::kDelete,     Operation::kDelete,   Operation::kDelete,
    Operation::kDelete,     Operation::kDelete,   Operation::kDelete,
    Operation::kDelete};

// The list a change left: within its bounds and sorted.
void CheckListed(IAccountDataStorage* storage) {
  AccountList list;
  std::memset(&list, 0xA5, sizeof(list));
  Check(storage->LoadAccountList(&list) == 1);
  CheckList(list);
}

// One reader on whatever the files hold: the list checked for bounds and
// order, the proxy record's size set.
void RunReader(IAccountDataStorage* storage, int reader, uint32_t uin) {
  AccountRecord record;
  std::memset(&record, 0xA5, sizeof(record));
  ProxySettings proxy;
  std::memset(&proxy, 0xA5, sizeof(proxy));
  switch (reader) {
    case 0:
      CheckListed(storage);
      break;
    case 1:
      storage->GetAccount(uin, &record);
      break;
    case 2:
      storage->GetLastAccount(&record);
      break;
    default:
      Check(storage->ReadProxySettings(&proxy) == 1);
      Check(proxy.Size == sizeof(ProxySettings));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IAccountDataStorage* storage = Setup();
  if (storage == nullptr) return 0;
  FuzzedDataProvider input(data, size);
  // The slot of Account.cfg whose user the operations take.
  const int slot = input.ConsumeIntegralInRange(0, 3);
  const Operation operation = input.PickValueInArray(kOperations);
  const int reader = input.ConsumeIntegralInRange(0, 3);
  const bool savesSlotUser = input.ConsumeBool();
  const bool settingsOnInfo = input.ConsumeBool();
  const uint16_t cfgLength = input.ConsumeIntegral<uint16_t>();
  const uint16_t iniLength = input.ConsumeIntegral<uint16_t>();
  const std::vector<uint8_t> cfgBytes = fuzz::TakeBytes(input, cfgLength);
  const std::vector<uint8_t> iniBytes = fuzz::TakeBytes(input, iniLength);
  const std::vector<uint8_t> infoBytes = fuzz::TakeRest(input);
  const uint8_t* cfg = cfgBytes.data();
  const size_t cfgSize = cfgBytes.size();
  const uint8_t* ini = iniBytes.data();
  const size_t iniSize = iniBytes.size();
  const uint8_t* info = infoBytes.data();
  const size_t infoSize = infoBytes.size();

  fuzz::memory_fs::Remove(fuzz::GamePath("Config"));
  const uint32_t uin = UinAt(cfg, cfgSize, slot * 26);
  const std::u16string userIni = u"Config\\Users\\" + [&] {
    const std::string digits = std::to_string(uin);
    return std::u16string(digits.begin(), digits.end());
  }() + u"\\Config.ini";
  WriteWhole(kAccountCfg, cfg, cfgSize);
  WriteWhole(userIni, ini, iniSize);
  WriteWhole(kInfoIni, info, infoSize);

  // One library call an input, or one change and the check of the list it
  // left: the operations share only the files, and one at a time keeps
  // every input cheap enough for thousands a second.
  if (operation == Operation::kRead) {
    RunReader(storage, reader, uin);
  } else if (operation == Operation::kDelete) {
    const std::vector<uint8_t> before = ReadWhole(kAccountCfg);
    storage->DeleteAccount(uin);
    CheckDelete(before, ReadWhole(kAccountCfg));
    CheckListed(storage);
  } else if (operation == Operation::kSave) {
    // The record as the input spells it, names unterminated and all.
    AccountRecord record;
    std::memset(&record, 0xA5, sizeof(record));
    std::memcpy(&record, ini,
                iniSize < sizeof(record) ? iniSize : sizeof(record));
    record.Uin = savesSlotUser ? uin : record.Uin;
    const std::vector<uint8_t> before = ReadWhole(kAccountCfg);
    storage->SaveAccount(&record);
    Check(ReadWhole(kAccountCfg).size() >= before.size());
    CheckListed(storage);
  } else if (operation == Operation::kProxyWrite) {
    ProxySettings proxy;
    std::memset(&proxy, 0xA5, sizeof(proxy));
    std::memcpy(&proxy, info,
                infoSize < sizeof(proxy) ? infoSize : sizeof(proxy));
    const bool renames = HasNamesARewriteRenames(ReadWhole(kInfoIni));
    Check(storage->WriteProxySettings(&proxy) == 1);
    if (renames) Check(storage->WriteProxySettings(&proxy) == 1);
    ProxySettings back;
    Check(storage->ReadProxySettings(&back) == 1);
    CheckProxyReadBack(proxy, back);
  } else if (settingsOnInfo) {
    ExerciseSettings(Resolved(kInfoIni), ini, iniSize);
  } else {
    ExerciseSettings(Resolved(userIni), info, infoSize);
  }
  // Every block this input took is given back before it ends: one that
  // outlives the input looks to libFuzzer like a leak, which it then checks
  // by running the input again and scanning the whole heap.
  fuzz::memory_fs::Remove(fuzz::GamePath("Config"));
  return 0;
}
