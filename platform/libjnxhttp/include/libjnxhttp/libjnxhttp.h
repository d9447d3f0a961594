// The HTTP server of the board's programs (the phone interface), on
// libmicrohttpd, with the small helpers its callers use beside it.
//
// A server runs one thread per connection. Each request reaches the handler
// once, after its body has been read, with its decoded path (no query); the
// handler reads the request's keys and gives at most one answer through the
// context it gets. Results are 1 for success and 0 for failure unless said.
//
// Log prefix "[HTTP] ", level from BB_DEBUG_HTTP: one line per request at
// level 1 (method, path, status, size, peer); query strings and bodies are
// never logged.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/record_layout.h"

// The request handler: 0 success (200 with the answer, or an empty body),
// -1 failure (400, the answer is dropped), 400 unknown path (404).
typedef int (*JNX_HttpHandler)(void* context, const char* path);
// Runs once when the session runs out, on a thread of the library.
typedef void (*JNX_HttpTimeoutHandler)(void);

// The settings of a server (the board's 32-bit layout: 32 bytes).
struct JNX_HTTP_SETTINGS {
  int32_t port;              // board port
  int32_t f4;                // 0
  int32_t sessionTimeoutMs;  // a request from the session's peer keeps it at least this long
  const char* root;          // document root (board path): uploads land here, files come from here
  int32_t f16;               // 0
  int32_t f20;               // 0
  JNX_HttpHandler handler;
  JNX_HttpTimeoutHandler timeout;  // may be null
};
#if UINTPTR_MAX == 0xffffffffu
BB_AT(JNX_HTTP_SETTINGS, root, 12);
BB_AT(JNX_HTTP_SETTINGS, handler, 24);
BB_SIZE(JNX_HTTP_SETTINGS, 32);
#endif

typedef struct JNX_HttpServer* JNX_HTTP_HANDLE;

// Starts a server: the handle, or null (port taken, bad settings; logged).
JNX_HTTP_HANDLE JNX_HttpCreate(const JNX_HTTP_SETTINGS* settings);
// Stops accepting, waits for the running handlers and the time-out handler,
// closes the socket and frees the server. No time-out handler runs after it
// returns. Must not be called from the server's own handlers.
void JNX_HttpDestroy(JNX_HTTP_HANDLE server);
// Renews the open session for seconds (1-86400) from now: 1, or 0 (no
// session, bad value).
int JNX_HttpKeepSession(JNX_HTTP_HANDLE server, int seconds);

// ---- Inside the handler: the request ----
// Keys come from the query and from url-encoded or multipart bodies; the
// first of duplicate keys wins.
// Copies the value when it is present and fits in size (with its NUL): 1;
// else 0 and buffer holds "" (a value is never cut).
int JNX_HttpCtxKeyValueStr(void* context, const char* key, char* buffer, int size);
// 1 with *value for a whole decimal number in the int32 range; else 0 and
// *value is left as it was.
int JNX_HttpCtxKeyValueInt(void* context, const char* key, int* value);
// The name of the index-th key in arrival order (valid while the handler
// runs), or null past the last: for tools that show every key.
const char* JNX_HttpCtxKeyName(void* context, int index);
// The board path of the file the request uploaded (the first), or null.
const char* JNX_HttpCtxGetDownloadPath(void* context);

// ---- Inside the handler: the answer (one per request; a second is refused) ----
int JNX_HttpCtxRespondJson(void* context, const char* text);
int JNX_HttpCtxRespondHtml(void* context, const char* text);
int JNX_HttpCtxRespondJpeg(void* context, const char* name, const void* data, int size);
// Streams a regular file (board path; relative paths are taken from the
// document root) that resolves inside the document root; 0 for anything else.
int JNX_HttpCtxRespondFile(void* context, const char* file, const char* name);
// A gzip file (application/gzip) offered as name.
int JNX_HttpCtxRespondZip(void* context, const void* data, int length, const char* name);

// ---- Inside the handler: the session (one at a time per server) ----
// Opens or renews the session for seconds (1-86400), bound to the request's
// peer address; another peer takes it over. 1, or 0.
int JNX_HttpCtxKeepSession(void* context, int seconds);
// 1 when the request comes from the open session's peer.
int JNX_HttpCtxIsSessionPeer(void* context);

// ---- The sync slot (one per process) ----
// Takes the slot (waiting while another holds it) and clears its value.
void JNX_HttpSyncReady(void);
// Waits up to seconds for a post: 1 with *value, or 0; frees the slot.
int JNX_HttpSyncWait(int seconds, int* value);
// Wakes the holder with value (kept when it comes before the wait; dropped
// when nobody holds the slot).
void JNX_HttpSyncPost(int value);

// ---- Helpers ----
// Standard Base64 without line breaks, NUL-terminated; *length (may be null)
// is its length. The caller frees it with free(). Null on failure.
char* b64_encode(const void* data, size_t size, size_t* length);

// Lists of texts by handle (0 is no list). A handle that this process did
// not make, or freed, gives null and 0.
int32_t slist_new(void);
int slist_add(int32_t list, const char* text);
// The index-th text (valid until the list is freed), or null.
const char* slist_get(int32_t list, int index);
void slist_free(int32_t list);
