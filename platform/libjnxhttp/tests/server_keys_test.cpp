// Keys of GET, url-encoded and multipart requests, the answers and the
// handler's results.
#include <map>
#include <mutex>
#include <vector>

#include "server_fixture.h"

namespace jnxtest {
namespace {

using phone::Part;
using phone::Reply;

// Checks what a handler can read from a request, and what its answer and return value become on
// the phone's side. The handler runs on a server thread; it hands results back through seen_ under
// mutex_, or through locals of the test captured by reference, which the test reads once the reply
// is in. Such locals go away before TearDown destroys the server, so the last request has to be
// finished when the test body ends. A handler is set before Start(), and table tests then change
// only the data it looks at.
class KeysTest : public ServerTest {
 protected:
  // Starts a server whose handler records what the keys give.
  void StartRecording(std::vector<std::string> keys) {
    // Set before the server starts, because the handler reads keys_ on another thread.
    keys_ = std::move(keys);
    handler_ = [this](void* ctx, const std::string& path) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Cleared for each request, so Seen() tells about the latest one only.
      seen_.clear();
      seen_["path"] = path;
      for (const std::string& k : keys_) seen_[k] = KeyText(ctx, k.c_str());
      return 0;
    };
    Start();
  }
  std::string Seen(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // "(not called)" means that the key was not recorded; a recorded key that the request lacked
    // gives "(absent)", and an empty value gives "".
    return seen_.count(key) ? seen_[key] : "(not called)";
  }

  std::vector<std::string> keys_;
  std::mutex mutex_;
  std::map<std::string, std::string> seen_;
};

TEST_F(KeysTest, EveryWayOfSendingGivesTheSameKeys) {
  StartRecording({"name", "empty", "blank", "pct", "dup", "missing"});
  struct Case {
    const char* how;
    std::function<Reply()> send;
  } cases[] = {
      {"GET", [&] { return phone().Get("/echo?name=a%20b&empty=&blank=x+y&pct=%2541&dup=1&dup=2"); }},
      {"url-encoded POST", [&] { return phone().PostForm("/echo", "name=a%20b&empty=&blank=x+y&pct=%2541&dup=1&dup=2"); }},
      {"multipart POST",
       [&] {
         // These values go out as they are, with no url-encoding, so "x y" and "%41" are already
         // the texts the handler should see.
         return phone().PostMultipart("/echo", {{"name", "a b", ""}, {"empty", "", ""}, {"blank", "x y", ""},
                                                {"pct", "%41", ""}, {"dup", "1", ""}, {"dup", "2", ""}});
       }},
  };
  for (const Case& c : cases) {
    Reply r = c.send();
    EXPECT_EQ(r.status, 200) << c.how;
    EXPECT_EQ(Seen("path"), "/echo") << c.how;
    EXPECT_EQ(Seen("name"), "a b") << c.how;
    EXPECT_EQ(Seen("empty"), "") << c.how;
    EXPECT_EQ(Seen("blank"), "x y") << c.how;
    // "%2541" is decoded once, to "%41"; a second pass would give "A". The multipart "%41" is not
    // decoded at all.
    EXPECT_EQ(Seen("pct"), "%41") << c.how;
    // Of a repeated key the first value counts.
    EXPECT_EQ(Seen("dup"), "1") << c.how;
    EXPECT_EQ(Seen("missing"), "(absent)") << c.how;
  }
}

TEST_F(KeysTest, QueryKeysComeBeforeBodyKeys) {
  StartRecording({"a", "b"});
  // The key "a" comes both ways and shows which wins; "b" is only in the body and must still be
  // found.
  EXPECT_EQ(phone().PostForm("/x?a=query", "a=body&b=body").status, 200);
  EXPECT_EQ(Seen("a"), "query");
  EXPECT_EQ(Seen("b"), "body");
}

TEST_F(KeysTest, PathIsDecodedAndHasNoQuery) {
  StartRecording({});
  EXPECT_EQ(phone().Get("/get%20file+list?x=%2F").status, 200);
  // "%20" becomes a space, but "+" stays a plus in a path, unlike in a query or form, where it
  // means a space.
  EXPECT_EQ(Seen("path"), "/get file+list");
}

TEST_F(KeysTest, StringBufferMustHoldTheWholeValue) {
  struct Result {
    int fit, exact, cut, tiny;
    std::string fit_text, cut_text;
  } got;
  handler_ = [&](void* ctx, const std::string&) {
    char buf[8];
    got.fit = JNX_HttpCtxKeyValueStr(ctx, "v", buf, 8);  // "abcdefg" and its NUL
    got.fit_text = buf;
    // Seven bytes hold the text but not its NUL, so the call fails. It also empties the buffer,
    // which still had "abcdefg" from the call before: the caller gets no shortened value.
    got.exact = JNX_HttpCtxKeyValueStr(ctx, "v", buf, 7);
    got.cut_text = buf;
    got.cut = JNX_HttpCtxKeyValueStr(ctx, "w", buf, 8);
    got.tiny = JNX_HttpCtxKeyValueStr(ctx, "e", buf, 1);  // "" fits in one byte
    return 0;
  };
  Start();
  ASSERT_EQ(phone().Get("/x?v=abcdefg&w=abcdefghijk&e=").status, 200);
  EXPECT_EQ(got.fit, 1);
  EXPECT_EQ(got.fit_text, "abcdefg");
  EXPECT_EQ(got.exact, 0);
  EXPECT_EQ(got.cut_text, "");
  EXPECT_EQ(got.cut, 0);
  EXPECT_EQ(got.tiny, 1);
}

TEST_F(KeysTest, IntegersAreWholeDecimalNumbersInRange) {
  struct Case {
    const char* query;
    int ok;
    // What the handler's variable holds afterwards; 77 means that the call left it alone. The
    // lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int.
    int value;
  } cases[] = {
      {"n=12", 1, 12},          {"n=-3", 1, -3},          {"n=12a", 0, 77},       {"n=", 0, 77},
      {"n=99999999999", 0, 77}, {"n=2147483647", 1, 2147483647}, {"n=-2147483648", 1, -2147483647 - 1},
      {"n=2147483648", 0, 77},  {"n=+5", 0, 77},          {"n=%205", 0, 77},      {"m=5", 0, 77},
      {"n=0x10", 0, 77},        {"n=1.5", 0, 77},
  };
  int ok = -1, value = 77;
  handler_ = [&](void* ctx, const std::string&) {
    // Put back for each request, or the number of an earlier case could pass for this one's.
    value = 77;
    ok = JNX_HttpCtxKeyValueInt(ctx, "n", &value);
    return 0;
  };
  Start();
  for (const Case& c : cases) {
    ASSERT_EQ(phone().Get(std::string("/x?") + c.query).status, 200) << c.query;
    EXPECT_EQ(ok, c.ok) << c.query;
    EXPECT_EQ(value, c.value) << c.query;
  }
}

TEST_F(KeysTest, HandlerResultsGiveTheStatus) {
  struct Case {
    // 0 gives 200, -1 gives 400 and 400 gives 404. On the last two the body stays empty, even if
    // the handler had already made an answer.
    int result;
    bool answer;
    long status;
    std::string body;
  } cases[] = {
      {0, true, 200, "{\"a\":1}"}, {0, false, 200, ""}, {-1, true, 400, ""},
      {-1, false, 400, ""},        {400, true, 404, ""}, {400, false, 404, ""},
  };
  // The handler reads the current case through this pointer, so it is set before each request is
  // sent.
  const Case* now = nullptr;
  handler_ = [&](void* ctx, const std::string&) {
    if (now->answer) {
      EXPECT_EQ(JNX_HttpCtxRespondJson(ctx, "{\"a\":1}"), 1);
    }
    return now->result;
  };
  Start();
  for (const Case& c : cases) {
    now = &c;
    Reply r = phone().Get("/x");
    EXPECT_EQ(r.status, c.status) << c.result << " " << c.answer;
    EXPECT_EQ(r.body, c.body) << c.result << " " << c.answer;
  }
}

TEST_F(KeysTest, EachAnswerKindHasItsTypeLengthAndBody) {
  // The length is given because the bytes contain NULs, where a string made from a plain char
  // pointer would end.
  const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0rest\xff\xd9", 18);
  const std::string gz("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20);
  struct Case {
    const char* path;
    const char* type;
    std::string body;
    const char* disposition;
  } cases[] = {
      {"/json", "application/json", "{\"ok\":true}", ""},
      {"/html", "text/html; charset=utf-8", "<html><body>x</body></html>\n", ""},
      {"/jpeg", "image/jpeg", jpeg, "inline; filename=\"a.jpg\""},
      {"/zip", "application/gzip", gz, "attachment; filename=\"history-drive.db.gz\""},
  };
  handler_ = [&](void* ctx, const std::string& path) {
    if (path == "/json") return JNX_HttpCtxRespondJson(ctx, "{\"ok\":true}") ? 0 : -1;
    if (path == "/html") return JNX_HttpCtxRespondHtml(ctx, "<html><body>x</body></html>\n") ? 0 : -1;
    if (path == "/jpeg") return JNX_HttpCtxRespondJpeg(ctx, "a.jpg", jpeg.data(), int(jpeg.size())) ? 0 : -1;
    if (path == "/zip") return JNX_HttpCtxRespondZip(ctx, gz.data(), int(gz.size()), "history-drive.db.gz") ? 0 : -1;
    return 400;
  };
  Start();
  for (const Case& c : cases) {
    Reply r = phone().Get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.Header("content-type"), c.type) << c.path;
    // The length covers the bytes after an embedded NUL too, so an answer cut there would fail
    // here as well as in the body.
    EXPECT_EQ(r.Header("content-length"), std::to_string(c.body.size())) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(r.Header("content-disposition"), c.disposition) << c.path;
  }
}

TEST_F(KeysTest, DownloadNamesAreMadeSafe) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"a\"b.jpg", "a_b.jpg"},
      {"x.jpg\r\nSet-Cookie: a=b", "x.jpg__Set-Cookie: a=b"},
      {"../x", "x"},
      {"..\\..\\y.jpg", "y.jpg"},
      {"tab\there\x7f.jpg", "tab_here_.jpg"},
      {"/mnt/mmc/..", "picture.jpg"},
  };
  const char* name = nullptr;
  handler_ = [&](void* ctx, const std::string&) { return JNX_HttpCtxRespondJpeg(ctx, name, "j", 1) ? 0 : -1; };
  Start();
  for (const Case& c : cases) {
    name = c.name;
    Reply r = phone().Get("/x");
    EXPECT_EQ(r.status, 200) << c.name;
    // A quote, CR, LF, tab and DEL each become "_", so "\r\n" gives two of them. Folders go with
    // either slash, and a last part of ".." leaves no name, so "picture.jpg" is used.
    EXPECT_EQ(r.Header("content-disposition"), std::string("inline; filename=\"") + c.shown + "\"") << c.name;
    // Had the line break in the second name got through, the rest of that name would arrive as a
    // header of its own.
    EXPECT_EQ(r.Header("set-cookie"), "") << c.name;
  }
}

TEST_F(KeysTest, SecondAnswerIsRefusedAndTheFirstStays) {
  int second = -1, third = -1;
  handler_ = [&](void* ctx, const std::string&) {
    JNX_HttpCtxRespondJson(ctx, "{\"first\":1}");
    // Tried with two other kinds of answer, so the refusal does not depend on the kind of the
    // first.
    second = JNX_HttpCtxRespondHtml(ctx, "second");
    third = JNX_HttpCtxRespondJpeg(ctx, "t.jpg", "j", 1);
    return 0;
  };
  Start();
  Reply r = phone().Get("/x");
  EXPECT_EQ(r.body, "{\"first\":1}");
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 0);
}

// A plain TEST with no fixture: these calls must return before they need a server. Failure is 0,
// or a null pointer for the path.
TEST(ContextTest, NullContextIsRefused) {
  char buf[4];
  int v = 0;
  EXPECT_EQ(JNX_HttpCtxKeyValueStr(nullptr, "a", buf, 4), 0);
  EXPECT_EQ(JNX_HttpCtxKeyValueInt(nullptr, "a", &v), 0);
  EXPECT_EQ(JNX_HttpCtxRespondJson(nullptr, "{}"), 0);
  EXPECT_EQ(JNX_HttpCtxKeepSession(nullptr, 10), 0);
  EXPECT_EQ(JNX_HttpCtxIsSessionPeer(nullptr), 0);
  EXPECT_EQ(JNX_HttpCtxGetDownloadPath(nullptr), nullptr);
}

}  // namespace
}  // namespace jnxtest
