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

/* --- factory: MemoryAllocator ------------------------------------------ */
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
/* Serve every request again and zero the request counter; live blocks stay
   counted. */
HOSTKIT_FACTORY_API void hostkit_alloc_reset(void);

/* --- factory: ObjectLoader --------------------------------------------- */
/* 1: CreateModuleObject answers null; 0: it serves again. */
HOSTKIT_FACTORY_API void hostkit_loader_refuse(int32_t refuse);
/* Module objects created and not yet released. */
HOSTKIT_FACTORY_API int32_t hostkit_loader_live_objects(void);
/* CreateModuleObject calls since the last reset. */
HOSTKIT_FACTORY_API int32_t hostkit_loader_created(void);
HOSTKIT_FACTORY_API void hostkit_loader_reset(void);

/* --- Utility: LogSink -------------------------------------------------- */
/* The level a switch registered under this channel receives at
   registration (the sink calls SetLevel then and never later, so that it
   never reaches a switch whose object has ended). A null channel sets the
   level for every channel without a level of its own. Default: 0. */
HOSTKIT_UTILITY_API void hostkit_log_set_level(const uint16_t* channel,
                                               int32_t level);
/* Forgets the per-channel levels, the lines and the registrations. */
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
/* Also append every line, as UTF-8, to a file (null stops). */
HOSTKIT_UTILITY_API void hostkit_log_to_file(const char* path);

/* --- Utility: DataCipher ----------------------------------------------- */
/* Cipher objects alive (made through the loader, not yet released). */
HOSTKIT_UTILITY_API int32_t hostkit_cipher_live_objects(void);

#ifdef __cplusplus
}
#endif

#endif /* LOBBYSTORE_HOSTKIT_H_ */
