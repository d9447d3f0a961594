// The media-pipeline framework: pipes of named plug-ins, property structures,
// buffers from pools and a bus per pipe.
//
// A program starts the framework once (pvx_init, which loads the plug-in
// cache), builds a pipe of plug-ins created by kind, links them, hands them
// their properties, runs the pipe (state 3) and stops it (state 0). Plug-ins
// are the built-ins ("pvxqueue", "pvxtee", "pvxfakesink") and the libraries of
// the cache, each exporting `plugin_desc`.
//
// The library is shared: a plug-in calls back into the program's copy. Every
// call accepts null and unknown objects: the fault goes to the pipe's bus or,
// where no pipe is known, to the log ("[PVX] ", level from BB_DEBUG_PVX), and
// the call fails with a negative result. No call crashes on bad input.
//
// Threads: every source and every queue has one streaming thread; a chain runs
// on its upstream's thread. Each pipe has one bus thread that calls the bus
// handler in posting order, never with a framework lock held.
#pragma once

#include <stdint.h>

#define PVX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pvx_pipe pvx_pipe;
typedef struct pvx_plugin pvx_plugin;
typedef struct pvx_structure pvx_structure;
typedef struct pvx_buffer pvx_buffer;
typedef struct pvx_pool pvx_pool;

// ---- Framework ----

// Registers the built-ins and loads the plug-in cache, a board path: a folder
// (every "*.so" in it, by name) or a file (one library path a line; a
// relative path is taken from the file's folder; blank lines and "#" lines
// are skipped). Only regular files that neither group nor others may write
// are loaded; a library that is refused, fails to load or exports no valid
// `plugin_desc` is logged and skipped. A null or missing cache loads nothing.
// 0, also when the framework runs already (the cache is then not read again).
PVX_API int pvx_init(const char* cache_path);
// Forgets the registered kinds; 0 (also when not started). Pipes and plug-ins
// that exist stay usable; loaded libraries stay loaded.
PVX_API int pvx_deinit(void);
// 1 while started, else 0.
PVX_API int pvx_is_running(void);

// Deletes a pipe (stopping it first when it runs, then every plug-in in it), a
// plug-in that is in no pipe, or a structure. Pools and buffers are not
// objects (pvx_pool_release, pvx_buffer_unref). 0, or -1 (logged): null, not
// an object, a plug-in owned by a pipe, or a pipe deleted from its own bus or
// streaming thread.
PVX_API int pvx_object_delete(void* object);

// ---- Bus ----
// A message {param, text, code, str}: text is the name of the plug-in (or
// pipe) that posts it, str says what happened. Codes 0-4 report states, a
// negative code is an error (PVX_ERROR below).

#define PVX_MSG_STATE_NULL 0     // the pipe stopped
#define PVX_MSG_STATE_READY 1    // (reserved)
#define PVX_MSG_STATE_PAUSED 2   // (reserved)
#define PVX_MSG_STATE_PLAYING 3  // the pipe runs
#define PVX_MSG_EOS 4            // a source ended its stream (text: the source)

// Error codes: the sign bit, the category in bits 16-23, a detail in the low
// byte.
#define PVX_ERROR(category, detail) \
  ((int32_t)(0x80000000u | (((uint32_t)(category) & 0xffu) << 16) | ((uint32_t)(detail) & 0xffu)))
// Warnings and notices of plug-ins: the same without the sign bit (always
// above the state codes).
#define PVX_NOTICE(category, detail) \
  ((int32_t)((((uint32_t)(category) & 0xffu) << 16) | ((uint32_t)(detail) & 0xffu)))
#define PVX_ERROR_CATEGORY(code) ((int)(((uint32_t)(code) >> 16) & 0xffu))
#define PVX_ERROR_DETAIL(code) ((int)((uint32_t)(code) & 0xffu))

#define PVX_CAT_CORE 32     // the framework
#define PVX_CAT_CAPTURE 33  // capture sources
#define PVX_CAT_FILE 34     // file sources and sinks
#define PVX_CAT_ENCODER 35  // video and picture encoders
#define PVX_CAT_DISPLAY 36  // display sinks
#define PVX_CAT_NETWORK 37  // network sinks
#define PVX_CAT_IMAGE 38    // image processor (scale, rotate)
#define PVX_CAT_FILTER 39   // filters (overlay text, analysis)

// Details of PVX_CAT_CORE.
#define PVX_CORE_BAD_ARGUMENT 1    // null or not an object of that kind
#define PVX_CORE_UNKNOWN_KIND 2    // a plug-in of a kind nobody registered (or whose init failed)
#define PVX_CORE_DUPLICATE_NAME 3  // a second plug-in of that name in one pipe
#define PVX_CORE_LINK_REFUSED 4    // a second link from a non-tee, a repeated link or a loop
#define PVX_CORE_SELF_LINK 5       // a plug-in linked to itself
#define PVX_CORE_START_FAILED 6    // a plug-in's start returned a negative value
#define PVX_CORE_STATE_REFUSED 7   // a state change from the pipe's own bus or streaming thread, or an unknown state
#define PVX_CORE_NOT_IN_PIPE 8     // a link between plug-ins that are not both in this pipe
#define PVX_CORE_BUSY 9            // a change of a running pipe's plug-ins or links
#define PVX_CORE_SETFORMAT_FAILED 10
#define PVX_CORE_STREAM_ERROR 11   // a streaming thread ended on an error without a code of its own
#define PVX_CORE_DUMP_FAILED 12

// Details of other categories.
#define PVX_CAPTURE_TIMEOUT 110  // 'n'
#define PVX_CAPTURE_NO_DEVICE 1      // a device path that names no camera, or a missing one
#define PVX_CAPTURE_BAD_FORMAT 2     // a size, rate, rotation, pool or four-character code refused
#define PVX_CAPTURE_BAD_CLIP 3       // a camera clip refused
#define PVX_CAPTURE_NOT_SUPPORTED 4  // a real capture device (this substitute has no capture path)
#define PVX_CAPTURE_ENCODE 5         // a frame that could not be made
#define PVX_CAPTURE_DROPPED 6        // notice: frames dropped for want of a free buffer (param: how many)
#define PVX_CAPTURE_NO_INI 7         // notice: the ISP configuration file is missing
#define PVX_FILE_OPEN_FAILED 1
#define PVX_FILE_WRITE_FAILED 2
#define PVX_FILE_DONE 3              // notice: a file sink wrote its count (param: frames written)
#define PVX_ENCODER_API_ERROR 1
#define PVX_ENCODER_BUFFER_ERROR 105
#define PVX_ENCODER_BAD_FORMAT 2     // a codec, size, rate, bit rate or group refused at start
#define PVX_ENCODER_BAD_FRAME 3      // a frame of another size than the plug-in's input (dropped)
#define PVX_IMAGE_BAD_FORMAT 1       // a size, crop, rotation or four-character code refused at start
#define PVX_IMAGE_BAD_FRAME 2        // a frame of another size than the plug-in's input (dropped)
#define PVX_IMAGE_FAILED 3
#define PVX_DISPLAY_BAD_FORMAT 1     // a size, layer or four-character code refused at start
#define PVX_DISPLAY_BAD_FRAME 2      // a frame of another size than the plug-in's input (dropped)
#define PVX_DISPLAY_NO_LAYER 3       // the video layer could not be opened
#define PVX_NETWORK_BAD_NAME 1       // an interface name refused
#define PVX_NETWORK_REFUSED 2        // an interface that is missing or not the loopback one
#define PVX_NETWORK_NO_PERMISSION 3  // no raw socket (CAP_NET_RAW)
#define PVX_NETWORK_SEND_FAILED 4

// Called on the pipe's bus thread for every message, in posting order. It may
// call the framework, except to change or delete its own pipe (refused).
typedef int (*pvx_bus_handler)(pvx_pipe* pipe, void* user, uint32_t param, const char* text, int32_t code,
                               const char* str);

// ---- Pipes ----

#define PVX_STATE_NULL 0     // stopped
#define PVX_STATE_PLAYING 3  // running

// A stopped pipe with its bus thread; null only without memory.
PVX_API pvx_pipe* pvx_pipe_new(const char* name);
// Installs (or with null removes) the bus handler; messages posted without a
// handler go to the log. 0, or -1.
PVX_API int pvx_pipe_set_bus_handler(pvx_pipe* pipe, pvx_bus_handler handler, void* user);
// The pipe takes the plug-in (it is deleted with the pipe). An unusable
// plug-in (unknown kind) or a duplicate name is refused on the bus and still
// kept by the pipe, so that the caller's later calls with it stay safe. 0, or
// a negative error code.
PVX_API int pvx_pipe_add_plugin(pvx_pipe* pipe, pvx_plugin* plugin);
// 3: writes the dump to the file named by PVX_PIPE_DUMP (when set), starts the
// plug-ins from the sinks up and posts state 3. A start that fails is posted,
// the plug-ins already started are stopped again and the pipe stays stopped.
// 0: stops the plug-ins from the sources down, joining every streaming thread
// (an upstream blocked on a full queue is woken), and posts state 0.
// Setting the state it has changes nothing. Refused from the pipe's own bus or
// streaming threads. 0, or a negative error code.
PVX_API int pvx_pipe_set_state(pvx_pipe* pipe, int state);
// PVX_STATE_NULL or PVX_STATE_PLAYING, or -1 for a null pipe.
PVX_API int pvx_pipe_get_state(pvx_pipe* pipe);
// Writes a text listing to a board path: the line "pipe NAME", one line
// "plugin KIND NAME" a plug-in (in the order added), "link UP DOWN" a link (in
// the order made), and "property PLUGIN FORMAT KEY TYPE VALUE" for every
// property handed to a plug-in (in the order set). Values: numbers in decimal,
// flags 0 or 1, rectangles "X Y W H", strings in double quotes (with \" \\ \n
// and \t escaped), callbacks "FUNCTION USER" in hexadecimal. 0, or -1.
PVX_API int pvx_pipe_dump(pvx_pipe* pipe, const char* path);

// ---- Plug-ins ----

// A plug-in of the registered kind (a null name gives "KINDn"). An unknown
// kind, a kind whose init fails or a framework not started give a plug-in that
// every pipe refuses, never null (unless out of memory).
PVX_API pvx_plugin* pvx_plugin_new(const char* kind, const char* name);
// Links up to down; both must be in one stopped pipe. Only a tee feeds several
// plug-ins; a plug-in may be fed by several. 0, or a negative error code.
PVX_API int pvx_plugin_link(pvx_plugin* up, pvx_plugin* down);
// Keeps a copy of the structure (the caller may delete its own at once) and
// hands the copy to the plug-in's setformat; the copy lives as long as the
// plug-in. The plug-in's result, or a negative error code.
PVX_API int pvx_plugin_setformat(pvx_plugin* plugin, const pvx_structure* properties);
// 1 for a plug-in of a registered kind, 0 for an unusable one (or null).
PVX_API int pvx_plugin_is_usable(const pvx_plugin* plugin);
PVX_API const char* pvx_plugin_get_name(const pvx_plugin* plugin);
PVX_API const char* pvx_plugin_get_kind(const pvx_plugin* plugin);
// The plug-in's instance (its base first), or null for an unusable one.
PVX_API void* pvx_plugin_get_instance(pvx_plugin* plugin);

// ---- Property structures ----

#define PVX_TYPE_COUNTER 3   // uint32_t, 4 bytes
#define PVX_TYPE_INT 4       // int32_t, 4 bytes
#define PVX_TYPE_FLAG 7      // uint8_t 0 or 1, 1 byte
#define PVX_TYPE_STRING 8    // text, at most size bytes up to its NUL
#define PVX_TYPE_RECT 9      // pvx_rect, 16 bytes
#define PVX_TYPE_CALLBACK 10 // pvx_callback

typedef struct pvx_rect {
  int32_t x, y, w, h;
} pvx_rect;

// A function and its user word. The function's signature is the plug-in's:
// the fake sink calls int (*)(void* instance, void* user, pvx_buffer*).
typedef void (*pvx_func)(void);
typedef struct pvx_callback {
  pvx_func func;
  void* user;
} pvx_callback;

// An empty structure of a format name ("v4l2fmt"); null only without memory.
PVX_API pvx_structure* pvx_structure_new(const char* format);
// Sets key to a value of the type: size must be the type's size (a string
// takes at most size bytes up to its NUL, size 0 up to the NUL). A key set
// again takes the new type and value in its old place. 0, or -1 (logged).
PVX_API int pvx_structure_putvar1(int type, pvx_structure* s, const char* key, uint32_t size, const void* value);
// 0 with the value copied to value (when not null) when key is present with
// that type, else -1 and value untouched. size is the room at value: at least
// the type's size; a string is cut to fit with its NUL.
PVX_API int pvx_structure_getvar1(int type, const pvx_structure* s, const char* key, uint32_t size, void* value);
// The text of a string key, or null; valid while the structure lives and the
// key is not set again.
PVX_API const char* pvx_structure_get_string(const pvx_structure* s, const char* key);
PVX_API const char* pvx_structure_get_format(const pvx_structure* s);
// The number of keys, or -1 for a null structure.
PVX_API int pvx_structure_get_count(const pvx_structure* s);

// ---- Buffers and pools ----
// A buffer holds 1 to PVX_MAX_MEMORY memories of plain heap, a time stamp in
// milliseconds, a second word (the sequence number) and a cache-sync hook. It
// is counted: the last pvx_buffer_unref returns it to its pool.

#define PVX_MAX_MEMORY 4

typedef struct pvx_memory {
  void* addr;
  uint32_t size;  // the bytes in use (the capacity when taken from the pool)
} pvx_memory;

typedef int (*pvx_buffer_sync_fn)(void* instance, pvx_buffer* buffer);

// The memory i, or null.
PVX_API const pvx_memory* pvx_buffer_get_memory(pvx_buffer* buffer, int i);
// The number of memories, or 0 for null.
PVX_API int pvx_buffer_get_memcnt(pvx_buffer* buffer);
// The bytes in use of memory i (at most its capacity). 0, or -1.
PVX_API int pvx_buffer_set_memory_size(pvx_buffer* buffer, int i, uint32_t size);
PVX_API uint32_t pvx_buffer_get_timestamp(pvx_buffer* buffer);
PVX_API void pvx_buffer_set_timestamp(pvx_buffer* buffer, uint32_t ms);
PVX_API uint32_t pvx_buffer_get_sequence(pvx_buffer* buffer);
PVX_API void pvx_buffer_set_sequence(pvx_buffer* buffer, uint32_t sequence);
// The cache-sync hook, kept while the buffer lives (also across its reuse).
PVX_API void pvx_buffer_set_sync(pvx_buffer* buffer, pvx_buffer_sync_fn fn, void* instance);
PVX_API pvx_buffer_sync_fn pvx_buffer_get_sync(pvx_buffer* buffer);
// What the memories hold, as a four-character code (PVX_FOURCC; 0 unknown),
// and flags (PVX_BUFFER_KEY: a picture that decodes alone). Both are 0 when
// the buffer comes from its pool.
#define PVX_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
   ((uint32_t)(uint8_t)(d) << 24))
#define PVX_BUFFER_KEY 1u
PVX_API void pvx_buffer_set_fourcc(pvx_buffer* buffer, uint32_t fourcc);
PVX_API uint32_t pvx_buffer_get_fourcc(pvx_buffer* buffer);
PVX_API void pvx_buffer_set_flags(pvx_buffer* buffer, uint32_t flags);
PVX_API uint32_t pvx_buffer_get_flags(pvx_buffer* buffer);
// Runs the hook: its result, 0 without a hook, -1 for null.
PVX_API int pvx_buffer_sync(pvx_buffer* buffer);
// Takes one more reference; the buffer, or null.
PVX_API pvx_buffer* pvx_buffer_ref(pvx_buffer* buffer);
// Drops one reference; the last returns the buffer to its pool. A buffer
// without references is logged and left alone.
PVX_API void pvx_buffer_unref(pvx_buffer* buffer);
PVX_API int pvx_buffer_get_refcount(pvx_buffer* buffer);

// count buffers of memcnt memories of the given sizes. The owner (a plug-in
// instance, or null) has the pool flushed while it stops, so that a wait in
// pvx_pool_acquire ends. Null (logged) for bad sizes or without memory.
PVX_API pvx_pool* pvx_pool_new(void* owner, uint32_t count, uint32_t memcnt, const uint32_t* sizes);
// A free buffer with one reference, time stamp and sequence 0 and every
// memory's size its capacity. Waits up to timeout_ms (-1: until one is free);
// null on time-out, while the owner stops, or after the release.
PVX_API pvx_buffer* pvx_pool_acquire(pvx_pool* pool, int timeout_ms);
// Ends the pool: waits in acquire end, and the pool is freed once its last
// buffer has come back (at once when all are in).
PVX_API void pvx_pool_release(pvx_pool* pool);
// The free buffers, or -1.
PVX_API int pvx_pool_get_free(pvx_pool* pool);

// Process-wide counts: pools not yet freed, the buffers they hold, and how
// many of those are in their pool.
typedef struct pvx_buffer_stats {
  uint32_t pools;
  uint32_t buffers;
  uint32_t free;
} pvx_buffer_stats;
PVX_API void pvx_buffer_get_stats(pvx_buffer_stats* stats);

// ---- Plug-in side ----
// A plug-in library exports
//   int plugin_desc(pvx_plugin_desc* desc);
// which fills the descriptor and returns 0. The framework allocates each
// instance zeroed at the stated size, sets base.plugin and calls init, which
// runs pvx_plugin_init(instance) and installs its callbacks. An instance is
// the base followed by the plug-in's own fields.

#define PVX_PLUGIN_DESC_SYMBOL "plugin_desc"

// Results of pushes that did not reach a chain.
#define PVX_FLOW_OK 0
#define PVX_FLOW_FLUSHING (-2)     // the downstream plug-in is stopping
#define PVX_FLOW_NOT_STARTED (-3)  // the downstream plug-in is not started
#define PVX_FLOW_NOT_LINKED (-4)   // nothing downstream

typedef struct pvx_plugin_base {
  pvx_plugin* plugin;  // the framework's handle, set before init
  // A buffer for this plug-in, on its upstream's thread. The buffer is lent
  // for the call: the caller keeps its reference, so a plug-in that keeps the
  // buffer longer takes its own (pvx_buffer_ref). Passing it on is
  // pvx_plugin_push_buffer. Null: the buffer is passed on.
  int (*chain)(void* instance, pvx_buffer* buffer);
  // Properties (the framework's copy, valid while the plug-in lives).
  int (*setformat)(void* instance, const pvx_structure* properties);
  // Run and stop: a negative start fails the pipe's start. stop comes after
  // the plug-in's streaming thread has ended and no upstream chain runs.
  int (*start)(void* instance);
  int (*stop)(void* instance);
  // Before the instance is freed.
  int (*finalize)(void* instance);
  // Sources and queues: one pass of the streaming thread, called again and
  // again while the plug-in runs. 0 goes on, 1 ends the stream (PVX_MSG_EOS),
  // negative ends it with an error (posted; a PVX_ERROR code as it is).
  int (*loop)(void* instance);
  // At a stop, before the streaming thread is joined: wakes whatever loop and
  // chain wait on (pools of the plug-in and pvx_plugin_wait are woken by the
  // framework).
  void (*unlock)(void* instance);
  void* reserved[6];
} pvx_plugin_base;

typedef struct pvx_plugin_desc {
  const char* name;    // the kind
  const char* author;
  uint32_t size;       // instance size, at least sizeof(pvx_plugin_base)
  int (*init)(void* instance);
} pvx_plugin_desc;

typedef int (*pvx_plugin_desc_fn)(pvx_plugin_desc* desc);

// Clears the base's callbacks (base.plugin stays). 0, or -1 for an instance
// the framework did not make.
PVX_API int pvx_plugin_init(void* instance);
// Hands the buffer to every downstream plug-in's chain in link order (only a
// tee has several; each gets the same buffer, never a copy) and returns the
// first negative result, else 0. A downstream plug-in that is not running
// does not get it (PVX_FLOW_NOT_STARTED or PVX_FLOW_FLUSHING): the caller's
// reference is untouched, so its release returns the buffer to the pool.
PVX_API int pvx_plugin_push_buffer(void* instance, pvx_buffer* buffer);
// Posts a message on the bus of the plug-in's pipe (text: the plug-in's
// name). 0, or -1 when it is in no pipe.
PVX_API int pvx_plugin_post(void* instance, uint32_t param, int32_t code, const char* str);
// 1 while the plug-in runs (started and not stopping), else 0.
PVX_API int pvx_plugin_is_running(void* instance);
// Sleeps up to ms milliseconds, ending early when the plug-in stops; then
// pvx_plugin_is_running.
PVX_API int pvx_plugin_wait(void* instance, int ms);

#ifdef __cplusplus
}  // extern "C"
#endif
