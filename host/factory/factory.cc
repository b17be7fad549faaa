// factory: the ObjectLoader (service 5) and the MemoryAllocator (service 8),
// with the control functions of both.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"

namespace {

// Catches callers that use a block without clearing it.
[[maybe_unused]] constexpr int32_t kFreshBlockFill = 0xCD;
// A fill of fresh random bytes for every block: a read of bytes nobody wrote
// then gives different results from run to run, which a harness that
// compares with a model sees.
constexpr int32_t kRandomFill = -1;
// Blocks as the heap gives them, as a production host's allocator serves
// them: benchmarks measure the library, not a debugging fill.
constexpr int32_t kNoFill = 256;

using CreateObjectFunction = void*(LS_CDECL*)(uint32_t classId);

struct AllocatorState {
  std::mutex mutex;
  std::unordered_set<void*> live;
  int32_t refuse_next = 0;
  int32_t serve_budget = -1;  // < 0: no limit
  int32_t requests = 0;
  uint32_t last_size = 0;
  int32_t unknown_frees = 0;
  int32_t fill = kFreshBlockFill;
  int32_t default_fill = kFreshBlockFill;  // what a reset restores
  uint64_t random_state = 0x9E3779B97F4A7C15u;
};

struct LoaderState {
  std::mutex mutex;
  std::unordered_set<void*> live;
  bool refuse = false;
  int32_t created = 0;
  int32_t unknown_releases = 0;
};

// Never destroyed: the library may give blocks back while the process ends.
AllocatorState& Alloc() {
  static AllocatorState* state = new AllocatorState();
  return *state;
}

LoaderState& Loader() {
  static LoaderState* state = new LoaderState();
  return *state;
}

std::atomic<bool> factory_refused{false};
std::atomic<bool> strict_misuse{false};

// A foreign or repeated free or release: counted, and in strict mode the
// end of the process, so that a sanitizer or fuzzer reports it.
void ReportMisuse(const char* what, const void* pointer) {
  if (!strict_misuse.load()) return;
  std::fprintf(stderr, "hostkit: %s of %p, which is not live\n", what, pointer);
  std::abort();
}

int32_t FillOf(int32_t asked) {
  return asked < 0 ? kRandomFill : asked >= kNoFill ? kNoFill : asked;
}

void FillFreshBlock(AllocatorState& state, void* block, uint32_t size) {
  if (state.fill == kNoFill) return;
  if (state.fill != kRandomFill) {
    std::memset(block, state.fill, size);
    return;
  }
  // Fresh random words at the head of each block, repeated over the rest
  // in doubling copies: every block still reads differently from every
  // other, and a large block costs about as much as a memset.
  auto* bytes = static_cast<unsigned char*>(block);
  uint64_t words[64];
  for (uint64_t& word : words) {
    // xorshift64: cheap, and never the same fill twice in a row.
    state.random_state ^= state.random_state << 13;
    state.random_state ^= state.random_state >> 7;
    state.random_state ^= state.random_state << 17;
    word = state.random_state;
  }
  uint32_t filled = size < sizeof(words) ? size : sizeof(words);
  std::memcpy(bytes, words, filled);
  while (filled < size) {
    const uint32_t n = size - filled < filled ? size - filled : filled;
    std::memcpy(bytes + filled, bytes, n);
    filled += n;
  }
}

bool IsUtilityModuleName(const char16_t* name) {
  static const char kUtility[] = "utility.dll";
  size_t i = 0;
  for (; kUtility[i] != '\0'; ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(kUtility[i])) return false;
  }
  return name[i] == u'\0';
}

// The Utility module as already loaded in the process; never loads it.
CreateObjectFunction FindUtilityCreator() {
  static const char kExport[] = "hostkit_utility_create_object";
#if defined(_WIN32)
  HMODULE module = GetModuleHandleW(L"Utility.dll");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<CreateObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, kExport)));
#else
  void* module = dlopen("libUtility.so", RTLD_NOLOAD | RTLD_LAZY);
  if (module == nullptr) return nullptr;
  void* function = dlsym(module, kExport);
  // Drops only the reference RTLD_NOLOAD added; the module stays loaded.
  dlclose(module);
  return reinterpret_cast<CreateObjectFunction>(function);
#endif
}

class HostAllocator final : public lobbystore::MemoryAllocator {
 public:
  void LS_CALL Unused0() override {}
  void LS_CALL Unused1() override {}

  void* LS_CALL Allocate(void* /*owner*/, uint32_t size) override {
    AllocatorState& state = Alloc();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.requests;
    state.last_size = size;
    if (state.refuse_next > 0) {
      --state.refuse_next;
      return nullptr;
    }
    if (state.serve_budget == 0) return nullptr;
    // A size-0 request still gets a block of its own.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    try {
      state.live.insert(block);
    } catch (const std::bad_alloc&) {
      std::free(block);
      return nullptr;
    }
    if (state.serve_budget > 0) --state.serve_budget;
    FillFreshBlock(state, block, size);
    return block;
  }

  void LS_CALL Free(void* block) override {
    if (block == nullptr) return;
    AllocatorState& state = Alloc();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A foreign or twice-freed pointer must not reach the heap.
    if (state.live.erase(block) == 0) {
      ++state.unknown_frees;
      ReportMisuse("Free", block);
      return;
    }
    std::free(block);
  }
};

class HostLoader final : public lobbystore::ObjectLoader {
 public:
  void LS_CALL Unused0() override {}
  void LS_CALL Unused1() override {}

  void* LS_CALL CreateModuleObject(void* /*owner*/, const char16_t* moduleName,
                                   uint32_t classId) override {
    LoaderState& state = Loader();
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      ++state.created;
      if (state.refuse) return nullptr;
    }
    if (moduleName == nullptr || !IsUtilityModuleName(moduleName)) {
      return nullptr;
    }
    CreateObjectFunction create = FindUtilityCreator();
    if (create == nullptr) return nullptr;
    void* object = create(classId);
    if (object == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(state.mutex);
    try {
      state.live.insert(object);
    } catch (const std::bad_alloc&) {
      static_cast<lobbystore::DataCipher*>(object)->Release();
      return nullptr;
    }
    return object;
  }

  void LS_CALL ReleaseModuleObject(void* object,
                                   int32_t /*reserved*/) override {
    if (object == nullptr) return;
    LoaderState& state = Loader();
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      if (state.live.erase(object) == 0) {
        ++state.unknown_releases;
        ReportMisuse("ReleaseModuleObject", object);
        return;
      }
    }
    // Utility makes only DataCipher objects.
    static_cast<lobbystore::DataCipher*>(object)->Release();
  }
};

HostAllocator allocator;
HostLoader loader;

}  // namespace

extern "C" {

HOSTKIT_FACTORY_API void* LS_CDECL GetFactory(int32_t service) {
  if (factory_refused) return nullptr;
  switch (service) {
    case lobbystore::kObjectLoaderService:
      return static_cast<lobbystore::ObjectLoader*>(&loader);
    case lobbystore::kMemoryAllocatorService:
      return static_cast<lobbystore::MemoryAllocator*>(&allocator);
    default:
      return nullptr;
  }
}

HOSTKIT_FACTORY_API void hostkit_factory_refuse(int32_t refuse) {
  factory_refused = refuse != 0;
}

HOSTKIT_FACTORY_API int32_t hostkit_alloc_live_blocks(void) {
  std::lock_guard<std::mutex> lock(Alloc().mutex);
  return static_cast<int32_t>(Alloc().live.size());
}

HOSTKIT_FACTORY_API void hostkit_alloc_refuse_next(int32_t n) {
  std::lock_guard<std::mutex> lock(Alloc().mutex);
  Alloc().refuse_next = n > 0 ? n : 0;
}

HOSTKIT_FACTORY_API void hostkit_alloc_refuse_after(int32_t n) {
  std::lock_guard<std::mutex> lock(Alloc().mutex);
  Alloc().serve_budget = n < 0 ? -1 : n;
}

HOSTKIT_FACTORY_API int32_t hostkit_alloc_requests(void) {
  std::lock_guard<std::mutex> lock(Alloc().mutex);
  return Alloc().requests;
}

HOSTKIT_FACTORY_API uint32_t hostkit_alloc_last_size(void) {
  std::lock_guard<std::mutex> lock(Alloc().mutex);
  return Alloc().last_size;
}

HOSTKIT_FACTORY_API int32_t hostkit_alloc_unknown_frees(void) {
  std::lock_guard<std::mutex> lock(Alloc().mutex);
  return Alloc().unknown_frees;
}

HOSTKIT_FACTORY_API void hostkit_alloc_reset(void) {
  AllocatorState& state = Alloc();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.refuse_next = 0;
  state.serve_budget = -1;
  state.requests = 0;
  state.last_size = 0;
  state.unknown_frees = 0;
  state.fill = state.default_fill;
}

HOSTKIT_FACTORY_API void hostkit_alloc_fill(int32_t fill) {
  std::lock_guard<std::mutex> lock(Alloc().mutex);
  Alloc().fill = FillOf(fill);
}

HOSTKIT_FACTORY_API void hostkit_alloc_default_fill(int32_t fill) {
  AllocatorState& state = Alloc();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.default_fill = FillOf(fill);
  state.fill = state.default_fill;
}

HOSTKIT_FACTORY_API void hostkit_strict_misuse(int32_t strict) {
  strict_misuse = strict != 0;
}

HOSTKIT_FACTORY_API void hostkit_loader_refuse(int32_t refuse) {
  std::lock_guard<std::mutex> lock(Loader().mutex);
  Loader().refuse = refuse != 0;
}

HOSTKIT_FACTORY_API int32_t hostkit_loader_live_objects(void) {
  std::lock_guard<std::mutex> lock(Loader().mutex);
  return static_cast<int32_t>(Loader().live.size());
}

HOSTKIT_FACTORY_API int32_t hostkit_loader_created(void) {
  std::lock_guard<std::mutex> lock(Loader().mutex);
  return Loader().created;
}

HOSTKIT_FACTORY_API int32_t hostkit_loader_unknown_releases(void) {
  std::lock_guard<std::mutex> lock(Loader().mutex);
  return Loader().unknown_releases;
}

HOSTKIT_FACTORY_API void hostkit_loader_reset(void) {
  LoaderState& state = Loader();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.refuse = false;
  state.created = 0;
  state.unknown_releases = 0;
}

}  // extern "C"
