/** \file
    Control API of the host kit: the stand-ins for the client's factory.dll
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
/** Marks an export of the factory module. */
#define HOSTKIT_FACTORY_API __attribute__((visibility("default")))
/** Marks an export of the Utility module. */
#define HOSTKIT_UTILITY_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- The modules' own exports ------------------------------------------- */
/** factory's export, a plain cdecl function.
    \param service 5 (the ObjectLoader) or 8 (the MemoryAllocator).
    \return the service, or null for another number or while refused. */
HOSTKIT_FACTORY_API void* GetFactory(int32_t service);
/** Utility's export, a plain cdecl function.
    \return the LogSink, or null while refused. */
HOSTKIT_UTILITY_API void* GetLog(void);
/** Makes GetFactory answer null for every request, as if the export were
    missing.
    \param refuse 1: refuse; 0: serve again. */
HOSTKIT_FACTORY_API void hostkit_factory_refuse(int32_t refuse);
/** As hostkit_factory_refuse, for GetLog.
    \param refuse 1: refuse; 0: serve again. */
HOSTKIT_UTILITY_API void hostkit_getlog_refuse(int32_t refuse);

/* --- factory: MemoryAllocator ------------------------------------------ */
/* New blocks are filled with 0xCD (or the default fill chosen), never
   zeroed, so that a caller that forgets to clear a block shows it. A size-0
   request gets a unique block. Free(null) does nothing; freeing a pointer
   the allocator does not hold (foreign, or freed twice) is counted and
   otherwise ignored, or ends the process in strict mode. */
/** Sets what new blocks are filled with.
    \param fill the byte (0..255); below 0, fresh random bytes for every
        block; above 255, nothing at all (blocks as the heap gives them, for
        benchmarks). */
HOSTKIT_FACTORY_API void hostkit_alloc_fill(int32_t fill);
/** Sets the fill from now on and the one a reset restores: a fuzz target
    asks for random bytes, so that no fixed fill can hide a read of
    unwritten bytes.
    \param fill as hostkit_alloc_fill takes it; 0xCD at start. */
HOSTKIT_FACTORY_API void hostkit_alloc_default_fill(int32_t fill);
/** Sets what an unknown or repeated Free or ReleaseModuleObject does.
    \param strict 1: it prints what it was on stderr and aborts the
        process, so that a sanitizer or a fuzzer reports it; 0: it is only
        counted (the default). */
HOSTKIT_FACTORY_API void hostkit_strict_misuse(int32_t strict);
/** \return the blocks handed out and not yet freed. */
HOSTKIT_FACTORY_API int32_t hostkit_alloc_live_blocks(void);
/** Refuses the next requests, then serves again.
    \param n how many to refuse. */
HOSTKIT_FACTORY_API void hostkit_alloc_refuse_next(int32_t n);
/** Serves more requests, then refuses every one.
    \param n how many to serve; below 0, serve all again. */
HOSTKIT_FACTORY_API void hostkit_alloc_refuse_after(int32_t n);
/** \return the requests served or refused since the last reset. */
HOSTKIT_FACTORY_API int32_t hostkit_alloc_requests(void);
/** \return the size of the last request. */
HOSTKIT_FACTORY_API uint32_t hostkit_alloc_last_size(void);
/** \return the Free calls with a pointer that was not a live block, since
        the last reset. */
HOSTKIT_FACTORY_API int32_t hostkit_alloc_unknown_frees(void);
/** Serves every request again, zeroes the request counters and restores
    the default fill; live blocks stay counted. */
HOSTKIT_FACTORY_API void hostkit_alloc_reset(void);

/* --- factory: ObjectLoader --------------------------------------------- */
/* CreateModuleObject serves module "Utility.dll" (any letter case) only: it
   finds the Utility module already loaded in the process (it never loads
   it) and calls its export hostkit_utility_create_object. Releasing an
   object the loader did not hand out (or released already) is ignored and
   counted. */
/** Makes CreateModuleObject answer null.
    \param refuse 1: refuse; 0: serve again. */
HOSTKIT_FACTORY_API void hostkit_loader_refuse(int32_t refuse);
/** \return the module objects created and not yet released. */
HOSTKIT_FACTORY_API int32_t hostkit_loader_live_objects(void);
/** \return the CreateModuleObject calls since the last reset. */
HOSTKIT_FACTORY_API int32_t hostkit_loader_created(void);
/** \return the ReleaseModuleObject calls with an object that was not
        live, since the last reset. */
HOSTKIT_FACTORY_API int32_t hostkit_loader_unknown_releases(void);
/** Serves again and zeroes the counters; live objects stay counted. */
HOSTKIT_FACTORY_API void hostkit_loader_reset(void);

/* --- Utility: LogSink -------------------------------------------------- */
/* Channel ids: every RegisterChannel call gets a new id (1, 2, 3, ... for
   the life of the process, never reused, also across resets), so two
   objects of one class hold different ids under the same channel name.
   Lines and levels go by channel name. A line written under an id the sink
   never gave out is kept with an empty channel name. */
/** Sets the level a switch registered under a channel receives at
    registration (the sink calls SetLevel then and never later, so that it
    never reaches a switch whose object has ended). Default: the level in
    the environment variable LOBBYSTORE_LOG (decimal), else 0.
    \param channel the channel's name; null sets the level of every
        channel without a level of its own.
    \param level the level (512 every line, 128 failures only, 0 none). */
HOSTKIT_UTILITY_API void hostkit_log_set_level(const uint16_t* channel,
                                               int32_t level);
/** Forgets the per-channel levels, the lines and the registrations (the
    switches are dropped, never called); the default level returns to
    LOBBYSTORE_LOG's. Ids stay unique and known; the log file stays set. */
HOSTKIT_UTILITY_API void hostkit_log_reset(void);
/** Forgets the lines kept in memory. */
HOSTKIT_UTILITY_API void hostkit_log_clear_lines(void);
/** \return the lines kept in memory. */
HOSTKIT_UTILITY_API int32_t hostkit_log_line_count(void);
/** A line's text; valid until the lines are cleared.
    \param index the line, from 0.
    \return the text, or null for an index out of range. */
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_line_text(int32_t index);
/** A line's label; valid until the lines are cleared.
    \param index the line, from 0.
    \return the label, or null for an index out of range. */
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_line_label(int32_t index);
/** A line's channel name; valid until the lines are cleared.
    \param index the line, from 0.
    \return the name, or null for an index out of range. */
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_line_channel(int32_t index);
/** A line's level.
    \param index the line, from 0.
    \return the level, or 0 for an index out of range. */
HOSTKIT_UTILITY_API int32_t hostkit_log_line_level(int32_t index);
/** \return the channels registered since the last reset. */
HOSTKIT_UTILITY_API int32_t hostkit_log_channel_count(void);
/** A registered channel's name.
    \param index the channel, from 0, in the order of registration.
    \return the name, or null for an index out of range. */
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_channel_name(int32_t index);
/** \return the switches registered since the last reset. */
HOSTKIT_UTILITY_API int32_t hostkit_log_switch_count(void);
/* With LOBBYSTORE_LOG=<level> set (e.g. 512: every line; 128: failures
   only), every line up to that level is also written to stderr, in the
   form of the log file below. */
/** Also appends every line, as UTF-8, to a file. A line reads
    "<channel> <level> <label>: <text>", without " <label>" when the label
    is empty.
    \param path the file, in UTF-8; null stops. */
HOSTKIT_UTILITY_API void hostkit_log_to_file(const char* path);

/* --- Utility: DataCipher ----------------------------------------------- */
/* AES-128-GCM: output = 12-byte random nonce, ciphertext, 16-byte tag, so
   GetOutputSize(n) = n + 28. Encrypt and Decrypt return 1 or 0 and change
   *outputLength only on success; a failed Decrypt leaves the output
   zeroed where it wrote. Input and output must not overlap. */
/** Makes every call of every cipher object fail and write nothing, as a
    failing system cipher would.
    \param encrypt 1: Encrypt fails; 0: it works again.
    \param decrypt 1: Decrypt fails; 0: it works again. */
HOSTKIT_UTILITY_API void hostkit_cipher_fail(int32_t encrypt, int32_t decrypt);
/** Lets fuzzed contents reach the code behind the decryption.
    \param pass_through 1: output = input; 0: AES-128-GCM (the default). */
HOSTKIT_UTILITY_API void hostkit_cipher_pass_through(int32_t pass_through);
/** \return the cipher objects alive (made, not yet released). */
HOSTKIT_UTILITY_API int32_t hostkit_cipher_live_objects(void);
/** Makes a Utility object; the ObjectLoader calls this, and the object
    ends through its Release slot.
    \param class_id 0x400900a, the DataCipher.
    \return the new object, or null for any other class id. */
HOSTKIT_UTILITY_API void* hostkit_utility_create_object(uint32_t class_id);

#ifdef __cplusplus
}
#endif

#endif /* LOBBYSTORE_HOSTKIT_H_ */
