// Malformed requests, what the log shows, and what it never shows.
#include "http_log.h"
#include "server_fixture.h"

namespace jnxtest {
namespace {

// Sends malformed and oversized requests to a running server and checks that the handler is not
// reached, then checks that a password sent in a query or body does not turn up in the log on
// stdout. The fixture's handler counts its calls in calls_, which is atomic because the server
// runs the handler on a thread of its own while the test reads the count. Start() has to come
// before a request, since it sets the port that Raw() uses and the client behind phone().
class FaultTest : public ServerTest {
 protected:
  void SetUp() override {
    // The base SetUp installs a handler of its own, so it runs first; the other way round it would
    // replace the counting one.
    ServerTest::SetUp();
    handler_ = [this](void* ctx, const std::string&) {
      ++calls_;
      return JNX_HttpCtxRespondJson(ctx, "{}") ? 0 : -1;
    };
  }
  std::string Raw(const std::string& bytes) { return phone::RawExchange(port_, bytes); }
  std::atomic<int> calls_{0};
};

TEST_F(FaultTest, MalformedRequestsNeverReachTheHandler) {
  Start();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"bad chunk size", "POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"},
      {"chunk longer than said", "POST /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabcdef\r\n0\r\n\r\n"},
      {"oversized header", "GET /a HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64 << 10, 'b') + "\r\n\r\n"},
      {"garbage request line", "GARBAGE\r\n\r\n"},
      {"NUL in the path", "GET /a%00b HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"NUL in a key", "GET /a?k=%00 HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"NUL in a url-encoded body",
       "POST /a HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\nk=%00"},
      {"relative target", "GET a HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"method not served", "PUT /a HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx"},
      {"multipart without boundary",
       "POST /a HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data\r\nContent-Length: 2\r\n\r\nxx"},
  };
  for (const Case& c : cases) {
    std::string answer = Raw(c.bytes);
    // A connection closed without an answer passes too. Otherwise the first 10 characters,
    // "HTTP/1.1 4", accept any 4xx status.
    EXPECT_TRUE(answer.empty() || answer.compare(0, 10, "HTTP/1.1 4") == 0) << c.what << ": " << answer.substr(0, 80);
    EXPECT_EQ(calls_, 0) << c.what;
  }
  // The server still serves.
  EXPECT_EQ(phone().Get("/a").status, 200);
  EXPECT_EQ(calls_, 1);
}

TEST_F(FaultTest, NulInThePathIs400) {
  Start();
  EXPECT_EQ(phone().Get("/get%00thumbnail").status, 400);
  EXPECT_EQ(calls_, 0);
}

TEST_F(FaultTest, LogShowsRequestsButNeverTheQuery) {
  kHttpLog.SetLevel(9);
  Start();
  ::testing::internal::CaptureStdout();
  phone().Get("/verifypassword?password=40917263");
  phone().Get("/a%00b?password=40917263");
  // The body is 20 + 70000 bytes, past the 65536 allowed for a form, so this request accounts for
  // the "(413)" looked for below.
  phone().PostForm("/verifypassword?password=40917263", "password=40917263&x=" + std::string(70000, 'x'));
  phone().PostForm("/setnetwork", "id=car&password=40917263");
  Raw("GET /x?password=40917263 HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64 << 10, 'b') + "\r\n\r\n");
  Raw("POST /x?password=40917263 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n\r\n");
  // Decoded, the path holds a line feed and then "[HTTP] GET /forged 200", the look of a log line.
  EXPECT_EQ(phone().Get("/evil%0a%5BHTTP%5D%20GET%20/forged%20200").status, 200);
  std::string out = ::testing::internal::GetCapturedStdout();
  kHttpLog.Reload();
  EXPECT_EQ(out.find("40917263"), std::string::npos) << out;
  EXPECT_NE(out.find("[HTTP] GET /verifypassword 200 2 127.0.0.1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[HTTP] POST /setnetwork 200 2 127.0.0.1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(413)"), std::string::npos) << out;
  // A line end in the path does not make a line of its own.
  EXPECT_NE(out.find("[HTTP] GET /evil\\x0a[HTTP] GET /forged 200 200 2 127.0.0.1\n"), std::string::npos) << out;
  // The forged text does stand in the log, so only the line feed in front of it tells a separate
  // line from an escaped one.
  EXPECT_EQ(out.find("\n[HTTP] GET /forged"), std::string::npos) << out;
}

}  // namespace
}  // namespace jnxtest
