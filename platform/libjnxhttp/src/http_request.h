// A server and one request as the handler's context sees them.
#pragma once

#include <microhttpd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "http_form.h"
#include "http_session.h"
#include "http_upload.h"
#include "libjnxhttp/libjnxhttp.h"

struct JNX_HttpServer {
  JNX_HTTP_SETTINGS settings;
  std::string root;  // document root (board path), "" when none
  int fd = -1;       // listening socket
  struct MHD_Daemon* daemon = nullptr;
  std::unique_ptr<jnxhttp::Session> session;
};

namespace jnxhttp {

// Body limits: an upload (multipart) and any other body.
constexpr uint64_t kMaxUploadBytes = 256ull << 20;
constexpr uint64_t kMaxBodyBytes = 64ull << 10;

struct Request {
  static constexpr uint32_t kMagic = 0x4a4e5852;  // "JNXR"
  uint32_t magic = kMagic;
  JNX_HttpServer* server = nullptr;
  std::string target;  // the request target as received (with the query)
  std::string method;
  std::string path;    // decoded, without the query
  std::string peer;    // the client's IPv4 address
  KeyTable keys;
  bool started = false;
  bool urlencoded = false;
  bool answered = false;   // a status was queued
  uint64_t limit = kMaxBodyBytes;
  uint64_t body_bytes = 0;
  int failed = 0;           // the status to answer once the body is in
  uint64_t discarded = 0;   // body bytes dropped after the failure
  std::string body;        // a url-encoded body
  std::unique_ptr<Upload> upload;
  bool in_handler = false;
  // The handler's answer until it is queued; its body size for the log.
  struct MHD_Response* answer = nullptr;
  uint64_t answer_size = 0;
};

// The context a handler got, or null (logged) when it is not one in its
// handler.
Request* HandlerRequest(void* context, const char* caller);

}  // namespace jnxhttp
