/* Loads the built library from a temporary folder the way a host does and
   calls every class's slots by index, without the C++ headers: the object
   head, then the last slot as the deleting destructor. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "lobbystore/class_list.h"

#if defined(_WIN32)
#include <windows.h>
/* On 32-bit x86, thiscall passes the first argument in ecx, where a C++ method finds its object.
   The slot types below can therefore name the object as a plain void* first parameter. Elsewhere
   the default convention already passes it first, so the macro is empty. */
#define SLOT_CALL __attribute__((thiscall))
#define LIBRARY_NAME L"lobbystore.dll"
#else
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>
#define SLOT_CALL
#define LIBRARY_NAME "liblobbystore.so"
#endif

typedef void* (*CreateObjectFn)(uint32_t);
typedef int32_t(SLOT_CALL* GetVersionFn)(void*);
typedef uint32_t(SLOT_CALL* GetClassIdFn)(void*);
typedef void(SLOT_CALL* ReleaseFn)(void*);
typedef void*(SLOT_CALL* DestroyFn)(void*, uint32_t);

static int failures = 0;

/* A failed check only prints and counts, so the code after it still runs and must guard its own
   pointers. The message has to be a string literal, because it is joined to "FAIL: " at compile
   time. */
#define CHECK(cond, ...)            \
  do {                              \
    if (!(cond)) {                  \
      printf("FAIL: " __VA_ARGS__); \
      printf("\n");                 \
      ++failures;                   \
    }                               \
  } while (0)

/* The object's first pointer-sized field holds the address of its slot table. */
static void** Slots(void* object) { return *(void***)object; }

#if defined(_WIN32)
static CreateObjectFn LoadCopy(void) {
  wchar_t self[MAX_PATH], source[MAX_PATH], temp[MAX_PATH], folder[MAX_PATH],
      target[MAX_PATH];
  GetModuleFileNameW(NULL, self, MAX_PATH);
  wchar_t* slash = wcsrchr(self, L'\\');
  if (slash != NULL) *slash = 0;
  swprintf(source, MAX_PATH, L"%ls\\%ls", self, LIBRARY_NAME);
  GetTempPathW(MAX_PATH, temp);
  swprintf(folder, MAX_PATH, L"%lslobbystore-abi-%lu", temp,
           (unsigned long)GetCurrentProcessId());
  /* The result is not checked: if the folder is already there, the copy below simply overwrites
     the old library. */
  CreateDirectoryW(folder, NULL);
  swprintf(target, MAX_PATH, L"%ls\\%ls", folder, LIBRARY_NAME);
  if (!CopyFileW(source, target, FALSE)) return NULL;
  HMODULE module = LoadLibraryW(target);
  if (module == NULL) return NULL;
  return (CreateObjectFn)(void*)GetProcAddress(module, "CreateObject");
}
#else
static CreateObjectFn LoadCopy(void) {
  char self[4096] = {0}, source[4200], folder[] = "/tmp/lobbystore-abi-XXXXXX",
       target[4200];
  /* readlink writes no terminator. Reading one byte less than the zeroed buffer holds keeps a zero
     at the end. */
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return NULL;
  char* slash = strrchr(self, '/');
  if (slash != NULL) *slash = 0;
  snprintf(source, sizeof(source), "%s/%s", self, LIBRARY_NAME);
  if (mkdtemp(folder) == NULL) return NULL;
  snprintf(target, sizeof(target), "%s/%s", folder, LIBRARY_NAME);
  FILE* in = fopen(source, "rb");
  FILE* out = fopen(target, "wb");
  if (in == NULL || out == NULL) return NULL;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), in)) > 0)
    fwrite(buffer, 1, n, out);
  fclose(in);
  /* Closing flushes the buffered tail to disk. It must come before dlopen, which would otherwise
     map a cut library. */
  fclose(out);
  void* module = dlopen(target, RTLD_NOW | RTLD_LOCAL);
  /* The mapping outlives the file's name, so the copy can go at once. The file goes first because
     rmdir removes only an empty folder. */
  unlink(target);
  rmdir(folder);
  if (module == NULL) return NULL;
  return (CreateObjectFn)dlsym(module, "CreateObject");
}
#endif

int main(void) {
  CreateObjectFn create = LoadCopy();
  if (create == NULL) {
    printf("FAIL: cannot load the library copy or find CreateObject\n");
    return 1;
  }
  for (int i = 0; i < kLobbystoreClassCount; ++i) {
    const LobbystoreClassInfo* info = &kLobbystoreClasses[i];
    void* object = create(info->id);
    CHECK(object != NULL, "%s: CreateObject(0x%x) gave null", info->name,
          (unsigned)info->id);
    if (object == NULL) continue;
    void** slots = Slots(object);
    CHECK(((GetVersionFn)slots[0])(object) == 1, "%s: GetVersion", info->name);
    CHECK(((GetClassIdFn)slots[1])(object) == info->id, "%s: GetClassId",
          info->name);
    ((ReleaseFn)slots[2])(object);

    /* The last slot ends the object and frees it when bit 0 is set. */
    void* second = create(info->id);
    CHECK(second != NULL, "%s: second object", info->name);
    if (second != NULL) {
      /* With slotCount 5, for example, this calls slot 4. The argument 1 sets bit 0, so the memory
         is freed and only the pointer's value may be compared afterwards. */
      void* self = ((DestroyFn)Slots(second)[info->slotCount - 1])(second, 1);
      CHECK(self == second, "%s: destructor slot %d", info->name,
            info->slotCount - 1);
    }
  }
  CHECK(create(0) == NULL, "CreateObject(0) made an object");
  CHECK(create(0x12345678u) == NULL, "unknown id made an object");
  /* As unsigned this is 4294967296 - 184500223 = 4110467073, which is 0xF500C001. */
  int32_t signedId = -184500223;
  void* buddy = create((uint32_t)signedId);
  CHECK(buddy != NULL, "signed id made nothing");
  if (buddy != NULL) {
    CHECK(((GetClassIdFn)Slots(buddy)[1])(buddy) == 0xF500C001u,
          "signed id gave another class");
    ((ReleaseFn)Slots(buddy)[2])(buddy);
  }
  printf("%s: %d failures\n", failures == 0 ? "PASS" : "FAIL", failures);
  return failures == 0 ? 0 : 1;
}
