// Files from the document root, and uploads into it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "server_fixture.h"

namespace jnxtest {
namespace {

using phone::Part;
using phone::Reply;

// Serves files out of a temporary board root and takes multipart uploads into it, then compares
// what went over HTTP with what lies on the host's disk. Host() turns a board path into its place
// under that root, so a test can plant files, links and pipes before a request and list the folder
// after it. FileTest's handler answers with the file named in the query; UploadTest's handler
// records the download path and two keys for the test to read. The random data is seeded, so a run
// repeats the same bytes.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string data(size, '\0');
  // Each draw gives four bytes and the last copy is cut to what is left: a size of 4n + 13 ends
  // with a copy of one byte.
  for (size_t i = 0; i < size; i += 4) {
    uint32_t v = gen();
    memcpy(&data[i], &v, std::min<size_t>(4, size - i));
  }
  return data;
}

// A file that cannot be opened reads as "", just like an empty one, so callers compare with
// content that is not empty.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteHost(const std::string& path, const std::string& data) {
  // The stream is a temporary, closed at the end of this statement, so the data is written out
  // before the caller's next step.
  std::ofstream(path, std::ios::binary) << data;
}

// The names in a host folder, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, the same as an empty folder.
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no fixed order; sorting lets callers compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

class FileTest : public ServerTest {
 protected:
  // "/file?name=X" answers the file X through RespondFile.
  void StartFiles() {
    handler_ = [this](void* ctx, const std::string& path) {
      // A handler result of 400 reaches the phone as 404 and -1 as 400, so a 400 in the tests
      // below means that RespondFile refused the name.
      if (path != "/file") return 400;
      std::string name = KeyText(ctx, "name");
      // Counted before the answer is tried, so refused files count as well.
      ++calls_;
      return JNX_HttpCtxRespondFile(ctx, name.c_str(), "shown.avi") ? 0 : -1;
    };
    Start();
  }
  std::atomic<int> calls_{0};
};

TEST_F(FileTest, LargeFileComesByteIdentical) {
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/Normal"), 1);
  std::string data = RandomBytes((24 << 20) + 13, 1);
  WriteHost(Host("/mnt/mmc/Normal/a.avi"), data);
  StartFiles();
  std::string out = Host("/tmp.out");
  // Three spellings of one file: absolute, relative to the document root, and with a "." step in
  // it.
  for (const char* name : {"/mnt/mmc/Normal/a.avi", "Normal/a.avi", "/mnt/mmc/Normal/./a.avi"}) {
    Reply r = phone().GetToFile(std::string("/file?name=") + name, out);
    ASSERT_EQ(r.status, 200) << name;
    EXPECT_EQ(r.Header("content-length"), std::to_string(data.size())) << name;
    EXPECT_EQ(r.Header("content-type"), "video/x-msvideo") << name;
    EXPECT_EQ(r.Header("content-disposition"), "attachment; filename=\"shown.avi\"") << name;
    // Comparing inside EXPECT_TRUE keeps 24 MB of data out of the message when the contents
    // differ.
    EXPECT_TRUE(ReadHost(out) == data) << name;
  }
}

TEST_F(FileTest, FilesOutsideTheRootOrNotRegularAreRefused) {
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/Normal"), 1);
  WriteHost(Host("/mnt/secret"), "secret");
  WriteHost(Host("/mnt/mmc/Normal/in.avi"), "inside");
  // This link lies in the document root but leads out of it; the next one is relative and stays
  // inside, so it is served.
  ASSERT_EQ(symlink(Host("/mnt/secret").c_str(), Host("/mnt/mmc/out.avi").c_str()), 0);
  ASSERT_EQ(symlink("Normal/in.avi", Host("/mnt/mmc/in-link.avi").c_str()), 0);
  // A folder link to the parent: "/mnt/mmc/up/secret" has no ".." in it and still ends outside the
  // root.
  ASSERT_EQ(symlink(Host("/mnt").c_str(), Host("/mnt/mmc/up").c_str()), 0);
  // With no writer, an ordinary blocking open of this pipe for reading would hang the request
  // instead of refusing it.
  ASSERT_EQ(mkfifo(Host("/mnt/mmc/fifo.avi").c_str(), 0644), 0);
  struct Case {
    const char* name;
    long status;
  } cases[] = {
      {"/mnt/mmc/../secret", 400},    {"../secret", 400},        {"../../etc/passwd", 400},
      {"/mnt/mmc/out.avi", 400},      {"/mnt/mmc/up/secret", 400}, {"/mnt/mmc/Normal", 400},
      {"/mnt/mmc", 400},              {"/mnt/mmc/fifo.avi", 400},  {"/mnt/mmc/none.avi", 400},
      {"/etc/passwd", 400},           {"/mnt/mmc/in-link.avi", 200}, {"/mnt/mmc/Normal/in.avi", 200},
  };
  StartFiles();
  for (const Case& c : cases) {
    Reply r = phone().Get(std::string("/file?name=") + c.name);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.status == 200 ? "inside" : "") << c.name;
  }
  // The handler ran for each case, so the refusals come from RespondFile and not from an earlier
  // check of the request.
  EXPECT_EQ(calls_, int(sizeof cases / sizeof cases[0]));
}

class UploadTest : public ServerTest {
 protected:
  // Records the stored path and the "file" key of every request.
  void StartUploads() {
    handler_ = [this](void* ctx, const std::string&) {
      // Held while the handler stores its results, as the test thread reads the same members.
      std::lock_guard<std::mutex> lock(mutex_);
      ++calls_;
      // Null when the request stored no file; "(none)" makes that visible in a string.
      const char* p = JNX_HttpCtxGetDownloadPath(ctx);
      stored_ = p ? p : "(none)";
      file_key_ = KeyText(ctx, "file");
      other_key_ = KeyText(ctx, "other");
      return 0;
    };
    Start();
  }
  std::string Raw(const std::string& bytes) { return phone::RawExchange(port_, bytes); }

  std::mutex mutex_;
  int calls_ = 0;
  std::string stored_, file_key_, other_key_;
};

TEST_F(UploadTest, FileIsStoredUnderItsSafeBaseName) {
  StartUploads();
  struct Case {
    const char* sent;
    const char* stored;
  } cases[] = {
      {"../../x.bin", "x.bin"}, {"fw.img", "fw.img"}, {".hidden", "hidden"},
      {"..", "upload"},         {"C:\\dir\\y.bin", "y.bin"},
  };
  // Folders are dropped with either kind of slash, and so is a leading dot. ".." leaves no name at
  // all, so "upload" takes its place.
  for (const Case& c : cases) {
    std::string data = RandomBytes(100000, 2);
    Reply r = phone().PostMultipart("/newfirmware", {{"other", "1", ""}, {"file", data, c.sent}});
    EXPECT_EQ(r.status, 200) << c.sent;
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(stored_, std::string("/mnt/mmc/") + c.stored) << c.sent;
    EXPECT_EQ(file_key_, c.stored) << c.sent;
    EXPECT_EQ(other_key_, "1") << c.sent;
    EXPECT_TRUE(ReadHost(Host(stored_)) == data) << c.sent;
  }
  // The exact list also shows that no temporary file stays behind after a finished upload.
  EXPECT_EQ(Names(Host("/mnt/mmc")), (std::vector<std::string>{"fw.img", "hidden", "upload", "x.bin", "y.bin"}));
  EXPECT_EQ(Names(Host("/x.bin")).size(), 0u);
}

TEST_F(UploadTest, TwoFilesAreStoredAndTheFirstIsTheDownloadPath) {
  StartUploads();
  Reply r = phone().PostMultipart("/up", {{"file", "one", "a.bin"}, {"file2", "two", "b.bin"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(stored_, "/mnt/mmc/a.bin");
  EXPECT_EQ(ReadHost(Host("/mnt/mmc/b.bin")), "two");
}

TEST_F(UploadTest, RequestWithoutUploadHasNoDownloadPath) {
  StartUploads();
  EXPECT_EQ(phone().PostMultipart("/up", {{"other", "1", ""}}).status, 200);
  EXPECT_EQ(stored_, "(none)");
  // A query key named "file" is a plain key, not an upload.
  EXPECT_EQ(phone().Get("/up?file=x").status, 200);
  EXPECT_EQ(stored_, "(none)");
}

// The length is a parameter of its own, apart from the body, so a test can announce more bytes
// than it sends.
std::string MultipartHead(size_t length) {
  return "POST /newfirmware HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=BB\r\n"
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST_F(UploadTest, CutUploadLeavesNothing) {
  StartUploads();
  std::string body = "--BB\r\nContent-Disposition: form-data; name=\"file\"; filename=\"cut.bin\"\r\n\r\n" +
                     RandomBytes(200000, 3);
  // 500000 more bytes are announced than sent, so the server goes on waiting and the upload stays
  // unfinished until the connection is cut.
  int fd = phone::RawSend(port_, MultipartHead(body.size() + 500000) + body);
  ASSERT_GE(fd, 0);
  // The part is being written to a temporary file...
  ASSERT_TRUE(WaitFor([&] { return Names(Host("/mnt/mmc")).size() == 1; }));
  EXPECT_EQ(Names(Host("/mnt/mmc"))[0].substr(0, 8), ".upload-");
  // ...which goes when the connection is cut.
  close(fd);
  // The server notices the closed connection in its own time, hence the wait.
  EXPECT_TRUE(WaitFor([&] { return Names(Host("/mnt/mmc")).empty(); }));
  EXPECT_EQ(calls_, 0);
}

TEST_F(UploadTest, BodyWithoutClosingBoundaryIsRefused) {
  StartUploads();
  std::string body = "--BB\r\nContent-Disposition: form-data; name=\"file\"; filename=\"open.bin\"\r\n\r\n" +
                     RandomBytes(5000, 4);
  // Here the announced length is exact: the request is complete as HTTP and lacks only the closing
  // "--BB--".
  std::string answer = Raw(MultipartHead(body.size()) + body);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
  EXPECT_EQ(calls_, 0);
  EXPECT_TRUE(Names(Host("/mnt/mmc")).empty());
}

TEST_F(UploadTest, BodiesOverTheirLimitAre413WithoutTheHandler) {
  StartUploads();
  // Announced lengths: refused before anything is read.
  EXPECT_EQ(Raw(MultipartHead((256u << 20) + 1)).substr(0, 12), "HTTP/1.1 413");
  // "a=" and 65536 characters make 65538 bytes, two over the limit.
  EXPECT_EQ(phone().PostForm("/x", "a=" + std::string(64 << 10, 'x')).status, 413);
  // A chunked body that grows past the limit.
  std::string chunk(70 << 10, 'y');
  char size[16];
  // A chunk size is sent in hexadecimal: 70 << 10 is 71680, written "11800".
  snprintf(size, sizeof size, "%zx", chunk.size());
  std::string answer = Raw(std::string("POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                                       "Content-Type: application/x-www-form-urlencoded\r\n\r\n") +
                           size + "\r\n" + chunk + "\r\n0\r\n\r\n");
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer.substr(0, 200);
  EXPECT_EQ(calls_, 0);
  // Just inside the limit.
  EXPECT_EQ(phone().PostForm("/x", "a=" + std::string((64 << 10) - 2, 'x')).status, 200);
  // "a=" with 65534 characters is exactly 65536 bytes, so the limit itself is still accepted.
  EXPECT_EQ(calls_, 1);
}

}  // namespace
}  // namespace jnxtest
