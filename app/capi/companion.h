/* The companion module for hosts written in C (an Android host's JNI layer, a test host, ...).
 *
 *     companion_t* c = companion_create(NULL);
 *     companion_set_event_callback(c, on_event, host);
 *     companion_send(c, "GameManager", "GetDataFromReact",
 * "{\"message_type\":\"navigation\",\"target\":\"shop\"}"); for (;;) companion_tick(c);   // one frame each,
 * on the thread that created the module companion_destroy(c);
 *
 * Threads: every function runs on the host's main thread (the one that ticks), except companion_send, which
 * any thread may call at any time while the module exists: it only queues the call for the next frame.
 * Callbacks run on the main thread inside companion_tick; the log callback may also run on the module's
 * own worker threads. Texts are UTF-8 and NUL-terminated; the module copies what it keeps. Nothing is
 * thrown across this interface. One module at a time per process: the log and the host bridge are
 * process-wide. */
#ifndef COMPANION_H
#define COMPANION_H

/* The library exports these functions only; everything else in it is hidden. */
#if defined(__GNUC__)
#define COMPANION_API __attribute__((visibility("default")))
#else
#define COMPANION_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct companion_s companion_t;

/* Log levels handed to the log callback. */
#define COMPANION_LOG_INFO 0
#define COMPANION_LOG_WARNING 1
#define COMPANION_LOG_ERROR 2

/* Status of companion_send. */
#define COMPANION_OK 0
#define COMPANION_INVALID_ARGUMENT (-1)
#define COMPANION_FAILED (-2)

/* Receives each event text exactly as the module sent it (compact or indented JSON, or a plain text). */
typedef void (*companion_event_callback)(const char* text, void* user);
/* Receives each log line with its level. */
typedef void (*companion_log_callback)(int level, const char* text, void* user);

/* Creates the module and opens its first scene. settings_json_or_null: a JSON object whose members are
 * named like the settings (costumeServiceBaseUrl, contentStorageBase, hostBridgeClass, dataFolder, ...);
 * they win over the defaults and the COMPANION_* environment variables. Runs in real time as an Android
 * module. Returns NULL (and logs why) when the settings text is not a JSON object or start-up fails. */
COMPANION_API companion_t* companion_create(const char* settings_json_or_null);

/* Ends the module; NULL is ignored. Callbacks are not called afterwards. */
COMPANION_API void companion_destroy(companion_t* companion);

/* Queues a host call "object, method, one text" for the start of the next frame; a call for an object
 * that does not exist yet waits (bounded) until it does. Thread-safe. Returns COMPANION_OK, or
 * COMPANION_INVALID_ARGUMENT when a pointer is NULL. */
COMPANION_API int companion_send(companion_t* companion, const char* object, const char* method,
                                 const char* text);

/* Sets (or, with NULL, clears) the receiver of the module's events. */
COMPANION_API void companion_set_event_callback(companion_t* companion, companion_event_callback callback,
                                                void* user);

/* Routes the module's log into the host's own (NULL restores the default: standard error). */
COMPANION_API void companion_set_log_callback(companion_t* companion, companion_log_callback callback,
                                              void* user);

/* Runs one frame with the real time elapsed since the previous one. */
COMPANION_API void companion_tick(companion_t* companion);

/* Runs one frame with a fixed step of the given seconds (deterministic hosts and tests). Values that are not
 * positive and finite are ignored. */
COMPANION_API void companion_tick_for(companion_t* companion, double seconds);

/* Frames run so far. */
COMPANION_API long long companion_frame_count(const companion_t* companion);

#ifdef __cplusplus
}
#endif

#endif /* COMPANION_H */
