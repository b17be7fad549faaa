// A fresh folder under the system's temporary folder, removed with all it
// holds (read-only files included) when it goes out of scope.
#ifndef LOBBYSTORE_TESTS_SUPPORT_TEMP_FOLDER_H_
#define LOBBYSTORE_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <filesystem>
#include <string>

namespace lobbystore::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  static constexpr char16_t kSeparator =
      static_cast<char16_t>(std::filesystem::path::preferred_separator);

  const std::filesystem::path& root() const { return root_; }
  std::u16string Path() const { return root_.u16string(); }
  // name may hold further separators of this system.
  std::u16string Path(const std::u16string& name) const {
    return root_.u16string() + kSeparator + name;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_SUPPORT_TEMP_FOLDER_H_
