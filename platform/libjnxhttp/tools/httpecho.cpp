// httpecho: a board program that serves the HTTP library with an echo
// handler, for trying the server by hand and for its acceptance check.
//
//   httpecho [--port N]      (80 when not given; ends on SIGTERM or SIGINT)
//
//   /echo?k=v...     every key back as a JSON object of texts; an upload
//                    adds "download" with its board path
//   /file?name=X     the file X through the library's file answer
//   /keep?s=N        keeps the session N s (120 when not given)
//   /peer            {"peer":1} when the request comes from the session's peer
//   other paths      404
#include <json-c/json.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "libjnxhttp/libjnxhttp.h"

namespace {

int Answer(void* ctx, json_object* o) {
  int ok = JNX_HttpCtxRespondJson(ctx, json_object_to_json_string_ext(o, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE));
  json_object_put(o);
  return ok ? 0 : -1;
}

int Echo(void* ctx, const char* path) {
  std::string p = path;
  if (p == "/echo") {
    json_object* o = json_object_new_object();
    char value[4096];
    for (int i = 0; const char* key = JNX_HttpCtxKeyName(ctx, i); ++i) {
      if (JNX_HttpCtxKeyValueStr(ctx, key, value, sizeof value)) {
        json_object_object_add(o, key, json_object_new_string(value));
      }
    }
    if (const char* stored = JNX_HttpCtxGetDownloadPath(ctx)) {
      json_object_object_add(o, "download", json_object_new_string(stored));
    }
    return Answer(ctx, o);
  }
  if (p == "/file") {
    char name[1024];
    if (!JNX_HttpCtxKeyValueStr(ctx, "name", name, sizeof name)) return -1;
    const char* slash = strrchr(name, '/');
    return JNX_HttpCtxRespondFile(ctx, name, slash ? slash + 1 : name) ? 0 : -1;
  }
  if (p == "/keep") {
    int s = 120;
    JNX_HttpCtxKeyValueInt(ctx, "s", &s);
    return JNX_HttpCtxKeepSession(ctx, s) ? 0 : -1;
  }
  if (p == "/peer") {
    json_object* o = json_object_new_object();
    json_object_object_add(o, "peer", json_object_new_int(JNX_HttpCtxIsSessionPeer(ctx)));
    return Answer(ctx, o);
  }
  return 400;
}

void TimedOut() { printf("httpecho: session timed out\n"); }

}  // namespace

int main(int argc, char** argv) {
  int port = 80;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = atoi(argv[++i]);
    } else {
      fprintf(stderr, "usage: httpecho [--port N]\n");
      return 2;
    }
  }
  BoardInit();
  // The signals are taken by sigwait below, not by any thread.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  JNX_HTTP_SETTINGS settings = {port, 0, 120000, "/mnt/mmc", 0, 0, &Echo, &TimedOut};
  JNX_HTTP_HANDLE server = JNX_HttpCreate(&settings);
  if (!server) return 1;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  printf("httpecho: serving port %d\n", port);
  int sig = 0;
  sigwait(&stop, &sig);
  JNX_HttpDestroy(server);
  printf("httpecho: stopped\n");
  return 0;
}
