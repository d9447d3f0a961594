// The server on libmicrohttpd: one thread per connection; each request is
// gathered (keys, body, upload) and handed to the handler once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/board_net.h"
#include "http_log.h"
#include "http_names.h"
#include "http_request.h"

namespace jnxhttp {

namespace {

// Carries each request through libmicrohttpd's callbacks. UriLog creates the Request, Access leads
// it through Begin, Body and Complete, and Completed frees it. Complete runs the handler on the
// connection's thread, and the JNX_HttpCtx functions work on the Request it passes as context.
// Queue, directly or through Refuse, sends the status and marks the request answered, after which
// Access does nothing more with it. The requests of a server share its Session, so JNX_HttpCreate
// makes that before the daemon and JNX_HttpDestroy frees it after the daemon has stopped.
constexpr unsigned kConnectionLimit = 64;
// Counts time without traffic, so a long download that keeps moving is not cut off.
constexpr unsigned kIdleSeconds = 120;
constexpr size_t kHeaderMemory = 32 * 1024;  // request line and headers of one request
// What a body that went over its limit may still send before the
// connection is closed (its length was not announced).
constexpr uint64_t kDiscardBytes = 1 << 20;

// Set just around the handler call, so that JNX_HttpDestroy can recognise a call from inside it
// and refuse.
thread_local JNX_HttpServer* t_handler_server = nullptr;

// A prefix is enough because parameters may follow, as in "multipart/form-data; boundary=x". A
// missing header gives false.
bool StartsWithNoCase(const char* text, const char* prefix) {
  return text && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

std::string PeerOf(struct MHD_Connection* connection) {
  const union MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "";
  char text[INET6_ADDRSTRLEN] = "";
  if (info->client_addr->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const struct sockaddr_in*>(info->client_addr)->sin_addr, text, sizeof text);
  } else if (info->client_addr->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const struct sockaddr_in6*>(info->client_addr)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

// libmicrohttpd's own messages, without anything after a "?" (a request
// target may carry the phone's password).
void MhdLog(void*, const char* fmt, va_list ap) {
  char text[512];
  vsnprintf(text, sizeof text, fmt, ap);
  std::string line = text;
  // The "?" stays and the search goes on behind it: "/a?k=1 x" becomes "/a? x".
  for (size_t q = line.find('?'); q != std::string::npos; q = line.find('?', q + 1)) {
    size_t end = line.find_first_of(" \t\r\n'\"", q);
    line.erase(q + 1, end == std::string::npos ? std::string::npos : end - q - 1);
  }
  kHttpLog.Print(2, "libmicrohttpd: %s", LogText(line).c_str());
}

// Called with the raw target before the headers are parsed; the returned pointer is what Access
// and Completed later find in con_cls.
void* UriLog(void* cls, const char* uri, struct MHD_Connection* connection) {
  Request* r = new Request;
  r->server = static_cast<JNX_HttpServer*>(cls);
  r->target = uri ? uri : "";
  r->peer = PeerOf(connection);
  // The session is touched here and again in Completed, so a long transfer counts at its start and
  // at its end.
  r->server->session->Touch(r->peer);
  return r;
}

// Logs the decoded path and not target, which still holds the query.
void LogRequest(const Request* r, int status, uint64_t size) {
  kHttpLog.Print(1, "%s %s %d %llu %s\n", LogText(r->method).c_str(), LogText(r->path).c_str(),
                 status, (unsigned long long)size, r->peer.c_str());
}

enum MHD_Result Queue(struct MHD_Connection* connection, Request* r, int status, struct MHD_Response* answer,
                      uint64_t size) {
  // No answer means an empty body; the literal outlives the response, so it need not be copied.
  if (!answer) answer = MHD_create_response_from_buffer(0, const_cast<char*>(""), MHD_RESPMEM_PERSISTENT);
  enum MHD_Result result = MHD_queue_response(connection, unsigned(status), answer);
  // Drops this side's reference; libmicrohttpd holds its own until the response is sent.
  MHD_destroy_response(answer);
  r->answered = true;
  LogRequest(r, status, status == MHD_HTTP_OK ? size : 0);
  return result;
}

enum MHD_Result Refuse(struct MHD_Connection* connection, Request* r, int status, const char* why) {
  kHttpLog.Print(-1, "%s %s from %s: %s (%d)\n", LogText(r->method).c_str(), LogText(r->path).c_str(),
                 r->peer.c_str(), why, status);
  return Queue(connection, r, status, nullptr, 0);
}

// First call of a request: its headers are in.
enum MHD_Result Begin(struct MHD_Connection* connection, Request* r) {
  r->started = true;
  std::string_view path, query;
  SplitTarget(r->target, &path, &query);
  // Decoded after the split, so "%3F" becomes a "?" within the path and starts no query. A "+" in
  // a path stays a plus.
  r->path = PercentDecode(path, false);
  // HEAD takes the same way as GET, handler included; libmicrohttpd leaves the body out.
  if (r->method != MHD_HTTP_METHOD_GET && r->method != MHD_HTTP_METHOD_POST && r->method != MHD_HTTP_METHOD_HEAD) {
    return Refuse(connection, r, MHD_HTTP_METHOD_NOT_ALLOWED, "method not served");
  }
  // "%00" decodes to a NUL, which would cut the C string the handler gets.
  if (r->path.empty() || r->path[0] != '/' || r->path.find('\0') != std::string::npos) {
    return Refuse(connection, r, MHD_HTTP_BAD_REQUEST, "bad path");
  }
  if (!ParseUrlEncoded(query, &r->keys)) return Refuse(connection, r, MHD_HTTP_BAD_REQUEST, "a key holds a NUL");
  const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
  bool multipart = StartsWithNoCase(type, "multipart/form-data");
  r->urlencoded = StartsWithNoCase(type, "application/x-www-form-urlencoded");
  r->limit = multipart ? kMaxUploadBytes : kMaxBodyBytes;
  const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  // Refuses an announced size before the body is read. A number too big for strtoull gives its
  // maximum and is refused as well. A chunked body announces no length and is counted in Body.
  if (length && strtoull(length, nullptr, 10) > r->limit) {
    return Refuse(connection, r, MHD_HTTP_CONTENT_TOO_LARGE, "body too large");
  }
  if (multipart) {
    // The upload gets the request's own key table, the one that already holds the query's keys.
    r->upload = std::make_unique<Upload>(r->server->root, &r->keys, kMaxBodyBytes);
    if (!r->upload->Begin(connection)) return Refuse(connection, r, MHD_HTTP_BAD_REQUEST, "bad multipart body");
  }
  return MHD_YES;
}

// A piece of the body.
enum MHD_Result Body(Request* r, const char* data, size_t size) {
  r->body_bytes += size;
  if (r->failed) {
    // The rest is dropped and the failure answered at the end, unless the
    // body goes on and on.
    r->discarded += size;
    // MHD_NO closes the connection without an answer.
    return r->discarded > kDiscardBytes ? MHD_NO : MHD_YES;
  }
  // Tested before the piece is stored, so the body kept in memory never exceeds the limit.
  if (r->body_bytes > r->limit) {
    r->failed = MHD_HTTP_CONTENT_TOO_LARGE;
  } else if (r->upload) {
    // Feed gives 0 or the status to answer with; a failure is kept until the body has ended.
    r->failed = r->upload->Feed(data, size);
  } else {
    r->body.append(data, size);
  }
  if (r->failed) {
    r->upload.reset();  // its temporary files go now
    r->body.clear();
  }
  return MHD_YES;
}

// The request is complete: the handler runs once.
enum MHD_Result Complete(struct MHD_Connection* connection, Request* r) {
  if (r->failed == MHD_HTTP_CONTENT_TOO_LARGE) return Refuse(connection, r, r->failed, "body too large");
  if (r->failed) return Refuse(connection, r, r->failed, "the upload failed");
  if (r->upload) {
    // Finished before the handler runs, since the handler may ask for the stored file's path.
    int status = r->upload->Finish();
    if (status) return Refuse(connection, r, status, "the upload failed");
  } else if (r->urlencoded && !ParseUrlEncoded(r->body, &r->keys)) {
    return Refuse(connection, r, MHD_HTTP_BAD_REQUEST, "a key holds a NUL");
  }
  JNX_HttpServer* server = r->server;
  // Opens the context to the JNX_HttpCtx functions for the length of the call; HandlerRequest
  // refuses it before and after.
  r->in_handler = true;
  t_handler_server = server;
  int result = server->settings.handler(r, r->path.c_str());
  t_handler_server = nullptr;
  r->in_handler = false;
  // Takes the response over from the request; from here either Queue or the destroy below releases
  // it, once.
  struct MHD_Response* answer = r->answer;
  r->answer = nullptr;
  if (result == 0) return Queue(connection, r, MHD_HTTP_OK, answer, answer ? r->answer_size : 0);
  if (answer) MHD_destroy_response(answer);
  // The handler's 400 means an unknown path and becomes 404, while -1 becomes 400.
  return Queue(connection, r, result == 400 ? MHD_HTTP_NOT_FOUND : MHD_HTTP_BAD_REQUEST, nullptr, 0);
}

enum MHD_Result Access(void* cls, struct MHD_Connection* connection, const char*, const char* method, const char*,
                       const char* upload_data, size_t* upload_data_size, void** con_cls) {
  Request* r = static_cast<Request*>(*con_cls);
  // Normally UriLog has already made the request; this covers a null pointer, with an empty target
  // that Begin then refuses.
  if (!r) {
    r = static_cast<Request*>(UriLog(cls, "", connection));
    *con_cls = r;
  }
  // A status is queued already, so neither more body nor the handler follows.
  if (r->answered) return MHD_YES;
  // The first call brings the headers alone. Returning MHD_YES without queueing an answer lets the
  // body follow.
  if (!r->started) {
    r->method = method ? method : "";
    return Begin(connection, r);
  }
  if (*upload_data_size > 0) {
    // Saved first, because setting the count to 0 is how libmicrohttpd learns that the whole piece
    // was taken.
    size_t size = *upload_data_size;
    *upload_data_size = 0;
    return Body(r, upload_data, size);
  }
  // A later call with no data marks the end of the body.
  return Complete(connection, r);
}

// Also called when the connection broke off, so the Request is freed here however it ended.
void Completed(void*, struct MHD_Connection*, void** con_cls, enum MHD_RequestTerminationCode) {
  Request* r = static_cast<Request*>(*con_cls);
  if (!r) return;
  *con_cls = nullptr;
  r->server->session->Touch(r->peer);
  delete r;  // an upload that did not finish removes its files
}

}  // namespace

Request* HandlerRequest(void* context, const char* caller) {
  Request* r = static_cast<Request*>(context);
  // in_handler is true just while Complete calls the handler, so a Request is refused during its
  // body or after its answer.
  if (!r || r->magic != Request::kMagic || !r->in_handler) {
    kHttpLog.Print(-1, "%s: not a request in its handler\n", caller);
    return nullptr;
  }
  return r;
}

}  // namespace jnxhttp

using namespace jnxhttp;

JNX_HTTP_HANDLE JNX_HttpCreate(const JNX_HTTP_SETTINGS* settings) {
  if (!settings || !settings->handler || settings->port < 1 || settings->port > 65535) {
    kHttpLog.Print(-1, "JNX_HttpCreate: bad settings\n");
    return nullptr;
  }
  // Opened before anything is allocated, so a taken port needs no clean-up.
  int fd = BoardListenTcp("", settings->port, 16);
  if (fd < 0) {
    kHttpLog.Print(-1, "JNX_HttpCreate: port %d: %s\n", settings->port, strerror(errno));
    return nullptr;
  }
  JNX_HttpServer* server = new JNX_HttpServer;
  server->settings = *settings;
  // Trailing slashes are dropped, so "/mnt/mmc/" becomes "/mnt/mmc" and joining a file name adds
  // just one; "/" alone stays.
  server->root = settings->root ? settings->root : "";
  while (server->root.size() > 1 && server->root.back() == '/') server->root.pop_back();
  server->settings.root = nullptr;  // the copy in root is used
  server->fd = fd;
  // Must exist before the daemon starts, because the first request already touches it in UriLog.
  server->session = std::make_unique<Session>(settings->timeout, settings->sessionTimeoutMs);
  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC |
                   MHD_USE_ERROR_LOG;
  // server is handed to both Access and UriLog as their cls, and the daemon serves the socket
  // opened above.
  server->daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Access, server, MHD_OPTION_EXTERNAL_LOGGER, &MhdLog, nullptr,
      MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_URI_LOG_CALLBACK, &UriLog, server, MHD_OPTION_NOTIFY_COMPLETED,
      &Completed, nullptr, MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kHeaderMemory, MHD_OPTION_END);
  if (!server->daemon) {
    kHttpLog.Print(-1, "JNX_HttpCreate: the server does not start on port %d\n", settings->port);
    // Without a daemon no request can hold server, so both are released here.
    BoardCloseListen(fd, settings->port);
    delete server;
    return nullptr;
  }
  // Started after the daemon, so the failure path above has no running session to stop.
  server->session->Start();
  kHttpLog.Print(0, "serving port %d from %s\n", settings->port, server->root.empty() ? "(no root)" : server->root.c_str());
  return server;
}

void JNX_HttpDestroy(JNX_HTTP_HANDLE server) {
  if (!server) return;
  // Going on would make this thread wait for itself, as the steps below wait for handlers to end.
  // The server then stays as it is.
  if (t_handler_server == server || server->session->IsTimerThread()) {
    kHttpLog.Print(-1, "JNX_HttpDestroy: refused from the server's own handler\n");
    return;
  }
  MHD_quiesce_daemon(server->daemon);  // no new connections
  server->session->Stop();              // waits for a time-out handler that runs
  MHD_stop_daemon(server->daemon);      // waits for the running handlers
  BoardCloseListen(server->fd, server->settings.port);
  kHttpLog.Print(0, "port %d closed\n", server->settings.port);
  // Comes last, since running requests use server and its session until the daemon has stopped.
  delete server;
}

int JNX_HttpKeepSession(JNX_HTTP_HANDLE server, int seconds) {
  if (!server) return 0;
  // No request is at hand here, so the session is renewed without naming a peer, unlike Keep in
  // JNX_HttpCtxKeepSession.
  return server->session->Renew(seconds);
}

int JNX_HttpCtxKeepSession(void* context, int seconds) {
  Request* r = HandlerRequest(context, "JNX_HttpCtxKeepSession");
  if (!r) return 0;
  if (r->server->session->Keep(r->peer, seconds)) return 1;
  kHttpLog.Print(-1, "JNX_HttpCtxKeepSession: %d s is not a session time\n", seconds);
  return 0;
}

int JNX_HttpCtxIsSessionPeer(void* context) {
  Request* r = HandlerRequest(context, "JNX_HttpCtxIsSessionPeer");
  return r && r->server->session->IsPeer(r->peer) ? 1 : 0;
}

int JNX_HttpCtxKeyValueStr(void* context, const char* key, char* buffer, int size) {
  // Done before the other checks, so the buffer holds a valid string even when the context is
  // refused.
  if (buffer && size > 0) buffer[0] = '\0';
  Request* r = HandlerRequest(context, "JNX_HttpCtxKeyValueStr");
  if (!r || !key || !buffer || size <= 0) return 0;
  const std::string* value = r->keys.Find(key);
  // Equal sizes fail too, because the NUL needs a place: "abcd" takes a buffer of 5.
  if (!value || value->size() >= size_t(size)) return 0;
  memcpy(buffer, value->c_str(), value->size() + 1);
  return 1;
}

int JNX_HttpCtxKeyValueInt(void* context, const char* key, int* value) {
  Request* r = HandlerRequest(context, "JNX_HttpCtxKeyValueInt");
  if (!r || !key || !value) return 0;
  const std::string* text = r->keys.Find(key);
  // A missing key and a value that is no number both give 0.
  return text && ParseInt32(*text, value) ? 1 : 0;
}

const char* JNX_HttpCtxKeyName(void* context, int index) {
  Request* r = HandlerRequest(context, "JNX_HttpCtxKeyName");
  // The sign is tested first, as a negative index would turn into a huge size_t.
  if (!r || index < 0 || size_t(index) >= r->keys.size()) return nullptr;
  // Points into the key table, to which nothing is added while the handler runs.
  return r->keys.at(size_t(index)).first.c_str();
}

const char* JNX_HttpCtxGetDownloadPath(void* context) {
  Request* r = HandlerRequest(context, "JNX_HttpCtxGetDownloadPath");
  // Null for a request without a multipart body and for one that stored no file.
  if (!r || !r->upload || r->upload->stored().empty()) return nullptr;
  return r->upload->stored().c_str();
}
