/* Control API of the host kit: the stand-ins for the client's factory.dll
   and Utility.dll. Tests and storectl use it to watch and steer the host
   services the library calls. Text is UTF-16 (uint16_t units). */
#ifndef LOBBYSTORE_HOSTKIT_H_
#define LOBBYSTORE_HOSTKIT_H_

#include <stdint.h>

#if defined(_WIN32)
#if defined(HOSTKIT_FACTORY_BUILD)
#define HOSTKIT_FACTORY_API __declspec(dllexport)
#else
#define HOSTKIT_FACTORY_API __declspec(dllimport)
#endif
#if defined(HOSTKIT_UTILITY_BUILD)
#define HOSTKIT_UTILITY_API __declspec(dllexport)
#else
#define HOSTKIT_UTILITY_API __declspec(dllimport)
#endif
#else
#define HOSTKIT_FACTORY_API __attribute__((visibility("default")))
#define HOSTKIT_UTILITY_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- The modules' own exports ------------------------------------------- */
/* factory: 5 gives the ObjectLoader, 8 the MemoryAllocator, anything else
   null. Utility: the LogSink. Both are plain cdecl functions. */
HOSTKIT_FACTORY_API void* GetFactory(int32_t service);
HOSTKIT_UTILITY_API void* GetLog(void);
/* 1: GetFactory (or GetLog) answers null for every request, as if the
   export were missing; 0: it serves again. */
HOSTKIT_FACTORY_API void hostkit_factory_refuse(int32_t refuse);
HOSTKIT_UTILITY_API void hostkit_getlog_refuse(int32_t refuse);

/* --- factory: MemoryAllocator ------------------------------------------ */
/* New blocks are filled with 0xCD (random bytes in fuzz builds), never
   zeroed, so that a caller that forgets to clear a block shows it. A size-0
   request gets a unique block. Free(null) does nothing; freeing a pointer
   the allocator does not hold (foreign, or freed twice) is counted and
   otherwise ignored, or ends the process in strict mode. */
/* The byte new blocks are filled with (0..255), fresh random bytes for
   every block when fill < 0, or nothing at all when fill > 255 (blocks as
   the heap gives them, for benchmarks). */
HOSTKIT_FACTORY_API void hostkit_alloc_fill(int32_t fill);
/* 1: an unknown or repeated Free or ReleaseModuleObject prints what it was
   on stderr and aborts the process, so that a sanitizer or a fuzzer
   reports it; 0: it is only counted. On by default in fuzz builds. */
HOSTKIT_FACTORY_API void hostkit_strict_misuse(int32_t strict);
/* Blocks handed out and not yet freed. */
HOSTKIT_FACTORY_API int32_t hostkit_alloc_live_blocks(void);
/* Refuse the next n requests, then serve again. */
HOSTKIT_FACTORY_API void hostkit_alloc_refuse_next(int32_t n);
/* Serve n more requests, then refuse every one; n < 0 serves all again. */
HOSTKIT_FACTORY_API void hostkit_alloc_refuse_after(int32_t n);
/* Requests served or refused since the last reset. */
HOSTKIT_FACTORY_API int32_t hostkit_alloc_requests(void);
/* Size of the last request. */
HOSTKIT_FACTORY_API uint32_t hostkit_alloc_last_size(void);
/* Free calls with a pointer that was not a live block, since the last
   reset. */
HOSTKIT_FACTORY_API int32_t hostkit_alloc_unknown_frees(void);
/* Serve every request again, zero the request counters and restore the
   default fill; live blocks stay counted. */
HOSTKIT_FACTORY_API void hostkit_alloc_reset(void);

/* --- factory: ObjectLoader --------------------------------------------- */
/* CreateModuleObject serves module "Utility.dll" (any letter case) only: it
   finds the Utility module already loaded in the process (it never loads
   it) and calls its export hostkit_utility_create_object. Releasing an
   object the loader did not hand out (or released already) is ignored and
   counted. */
/* 1: CreateModuleObject answers null; 0: it serves again. */
HOSTKIT_FACTORY_API void hostkit_loader_refuse(int32_t refuse);
/* Module objects created and not yet released. */
HOSTKIT_FACTORY_API int32_t hostkit_loader_live_objects(void);
/* CreateModuleObject calls since the last reset. */
HOSTKIT_FACTORY_API int32_t hostkit_loader_created(void);
/* ReleaseModuleObject calls with an object that was not live, since the
   last reset. */
HOSTKIT_FACTORY_API int32_t hostkit_loader_unknown_releases(void);
/* Serve again and zero the counters; live objects stay counted. */
HOSTKIT_FACTORY_API void hostkit_loader_reset(void);

/* --- Utility: LogSink -------------------------------------------------- */
/* Channel ids: every RegisterChannel call gets a new id (1, 2, 3, ... for
   the life of the process, never reused, also across resets), so two
   objects of one class hold different ids under the same channel name.
   Lines and levels go by channel name. A line written under an id the sink
   never gave out is kept with an empty channel name. */
/* The level a switch registered under this channel receives at
   registration (the sink calls SetLevel then and never later, so that it
   never reaches a switch whose object has ended). A null channel sets the
   level for every channel without a level of its own. Default: the level
   in the environment variable LOBBYSTORE_LOG (decimal), else 0. */
HOSTKIT_UTILITY_API void hostkit_log_set_level(const uint16_t* channel,
                                               int32_t level);
/* Forgets the per-channel levels, the lines and the registrations (the
   switches are dropped, never called); the default level returns to
   LOBBYSTORE_LOG's. Ids stay unique and known; the log file stays set. */
HOSTKIT_UTILITY_API void hostkit_log_reset(void);
HOSTKIT_UTILITY_API void hostkit_log_clear_lines(void);
HOSTKIT_UTILITY_API int32_t hostkit_log_line_count(void);
/* The line's text, level and channel name; pointers stay valid until the
   lines are cleared. Null / 0 for an index out of range. */
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_line_text(int32_t index);
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_line_label(int32_t index);
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_line_channel(int32_t index);
HOSTKIT_UTILITY_API int32_t hostkit_log_line_level(int32_t index);
/* Channels registered, and switches registered, since the last reset. */
HOSTKIT_UTILITY_API int32_t hostkit_log_channel_count(void);
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_channel_name(int32_t index);
HOSTKIT_UTILITY_API int32_t hostkit_log_switch_count(void);
/* With LOBBYSTORE_LOG=<level> set (e.g. 512: every line; 128: failures
   only), every line up to that level is also written to stderr, in the
   form of the log file below. */
/* Also append every line, as UTF-8, to a file (null stops). The path is
   UTF-8. A line reads "<channel> <level> <label>: <text>", without
   " <label>" when the label is empty. */
HOSTKIT_UTILITY_API void hostkit_log_to_file(const char* path);

/* --- Utility: DataCipher ----------------------------------------------- */
/* AES-128-GCM: output = 12-byte random nonce, ciphertext, 16-byte tag, so
   GetOutputSize(n) = n + 28. Encrypt and Decrypt return 1 or 0 and change
   *outputLength only on success; a failed Decrypt leaves the output
   zeroed where it wrote. Input and output must not overlap. */
/* 1: every Encrypt (encrypt) or Decrypt (decrypt) call of every cipher
   object fails and writes nothing, as a failing system cipher would; 0: it
   works again. */
HOSTKIT_UTILITY_API void hostkit_cipher_fail(int32_t encrypt, int32_t decrypt);
/* 1: output = input, so that fuzzed contents reach the code behind the
   decryption; 0: AES-128-GCM. On by default in fuzz builds. */
HOSTKIT_UTILITY_API void hostkit_cipher_pass_through(int32_t pass_through);
/* Cipher objects alive (made, not yet released). */
HOSTKIT_UTILITY_API int32_t hostkit_cipher_live_objects(void);
/* A new object of the class (0x400900a, the DataCipher), or null for any
   other class id. The ObjectLoader calls this; the object ends through its
   Release slot. */
HOSTKIT_UTILITY_API void* hostkit_utility_create_object(uint32_t class_id);

#ifdef __cplusplus
}
#endif

#endif /* LOBBYSTORE_HOSTKIT_H_ */
