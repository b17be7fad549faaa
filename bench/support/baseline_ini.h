// The baselines' settings files: read once, parsed in one pass, written
// once. Only what the benchmarks store: 8-bit files, sections and keys
// matched without regard to ASCII case.
#ifndef LOBBYSTORE_BENCH_SUPPORT_BASELINE_INI_H_
#define LOBBYSTORE_BENCH_SUPPORT_BASELINE_INI_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lobbystore::bench {

class BaselineIni {
 public:
  // Reads path whole (an absent file is empty).
  bool Load(const std::filesystem::path& path);
  // The values of keys in section, in one pass; absent keys stay empty.
  void Values(std::string_view section,
              const std::vector<std::string_view>& keys,
              std::vector<std::string>* values) const;
  // Sets keys in section to values (adding section and keys as needed) and
  // writes the file whole, beside it and moved over it, when that changed
  // it.
  bool Store(const std::filesystem::path& path, std::string_view section,
             const std::vector<std::string_view>& keys,
             const std::vector<std::string>& values);

 private:
  std::string text_;
};

}  // namespace lobbystore::bench

#endif  // LOBBYSTORE_BENCH_SUPPORT_BASELINE_INI_H_
