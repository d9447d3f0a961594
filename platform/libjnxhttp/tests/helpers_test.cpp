// The library's helpers: decoding, names, Base64, lists and the sync slot
// without a server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "http_form.h"
#include "http_names.h"
#include "libjnxhttp/libjnxhttp.h"

namespace {

// An escape is decoded once: "%2541" gives "%41", not "A". Cut or non-hex escapes stay as they
// are, and '+' becomes a space only when the flag is set. The expected text is a std::string
// because the "%00" case needs a length that counts the NUL.
TEST(PercentDecodeTest, DecodesOnce) {
  struct Case {
    const char* in;
    bool plus;
    std::string out;
  } cases[] = {
      {"%2541", true, "%41"}, {"a+b", true, "a b"},    {"a+b", false, "a+b"}, {"%41%42", false, "AB"},
      {"%4", true, "%4"},     {"%zz1", true, "%zz1"}, {"100%", true, "100%"}, {"%00", false, std::string("\0", 1)},
      {"%e2%82%ac", true, "\xe2\x82\xac"},
  };
  for (const Case& c : cases) EXPECT_EQ(jnxhttp::PercentDecode(c.in, c.plus), c.out) << c.in;
}

TEST(UrlEncodedTest, PairsFirstWinsAndNulRefused) {
  jnxhttp::KeyTable keys;
  // Six pieces leave three keys: the empty piece and the one without a name are skipped, and the
  // second "a" loses to the first. "%3D" is decoded after the split at '=', so it stays in the
  // value.
  EXPECT_EQ(jnxhttp::ParseUrlEncoded("a=1&&b&c=x%3Dy&a=2&=z", &keys), 1);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(*keys.Find("a"), "1");
  EXPECT_EQ(*keys.Find("b"), "");
  EXPECT_EQ(*keys.Find("c"), "x=y");
  EXPECT_EQ(keys.Find("d"), nullptr);
  jnxhttp::KeyTable bad;
  // An encoded NUL makes the parse fail, in a value as well as in a name.
  EXPECT_EQ(jnxhttp::ParseUrlEncoded("a=1%00", &bad), 0);
  EXPECT_EQ(jnxhttp::ParseUrlEncoded("b%00=1", &bad), 0);
}

TEST(NamesTest, UploadAndContentType) {
  EXPECT_EQ(jnxhttp::SafeUploadName("../../x.bin"), "x.bin");
  EXPECT_EQ(jnxhttp::SafeUploadName("...x"), "x");
  EXPECT_EQ(jnxhttp::SafeUploadName("a\nb"), "a_b");
  // 255 bytes is the usual limit for one file name on Linux.
  EXPECT_EQ(jnxhttp::SafeUploadName(std::string(300, 'n')).size(), 255u);
  EXPECT_STREQ(jnxhttp::ContentTypeFor("/mnt/mmc/Normal/X.AVI"), "video/x-msvideo");
  EXPECT_STREQ(jnxhttp::ContentTypeFor("db.gz"), "application/gzip");
  EXPECT_STREQ(jnxhttp::ContentTypeFor("noext"), "application/octet-stream");
  // The dot belongs to the directory, so the file has no extension.
  EXPECT_STREQ(jnxhttp::ContentTypeFor("dir.jpg/file"), "application/octet-stream");
  EXPECT_EQ(jnxhttp::LogText("a\nb\\c"), "a\\x0ab\\x5cc");
}

TEST(Base64Test, Rfc4648Vectors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    // Starts at a wrong value, so that the 0 expected for the empty text has to come from
    // b64_encode.
    size_t length = 99;
    char* text = b64_encode(c.in, strlen(c.in), &length);
    ASSERT_NE(text, nullptr) << c.in;
    EXPECT_STREQ(text, c.out) << c.in;
    EXPECT_EQ(length, strlen(c.out)) << c.in;
    free(text);
  }
  // The first three bytes split into the 6-bit values 62, 63, 62, 63, which are '+' and '/' in the
  // standard alphabet. The single zero byte left over gives "AA==".
  const unsigned char bytes[] = {0xfb, 0xff, 0xbf, 0x00};
  char* text = b64_encode(bytes, sizeof bytes, nullptr);
  EXPECT_STREQ(text, "+/+/AA==");
  free(text);
  EXPECT_EQ(b64_encode(nullptr, 3, nullptr), nullptr);
  std::string big(3000, 'x');
  text = b64_encode(big.data(), big.size(), nullptr);
  // 3000 bytes are 1000 groups of three, each giving four characters, with no line breaks between
  // them.
  EXPECT_EQ(strlen(text), 4000u);
  EXPECT_EQ(strchr(text, '\n'), nullptr);
  free(text);
}

TEST(SlistTest, ListsByHandle) {
  int32_t list = slist_new();
  ASSERT_NE(list, 0);
  EXPECT_EQ(slist_add(list, "a.avi"), 1);
  const char* first = slist_get(list, 0);
  for (int i = 0; i < 100; ++i) slist_add(list, "more.avi");
  EXPECT_EQ(slist_get(list, 0), first);  // texts stay in place while it grows
  EXPECT_STREQ(slist_get(list, 0), "a.avi");
  // "a.avi" has index 0, so the hundredth text added after it has index 100, and 101 is past the
  // end.
  EXPECT_STREQ(slist_get(list, 100), "more.avi");
  EXPECT_EQ(slist_get(list, 101), nullptr);
  EXPECT_EQ(slist_get(list, -1), nullptr);
  EXPECT_EQ(slist_add(list, nullptr), 0);
  int32_t other = slist_new();
  EXPECT_NE(other, list);
  slist_free(list);
  EXPECT_EQ(slist_get(list, 0), nullptr);
  EXPECT_EQ(slist_add(list, "x"), 0);
  for (int32_t unknown : {0, -1, 12345678, INT32_MAX}) EXPECT_EQ(slist_get(unknown, 0), nullptr) << unknown;
  slist_free(other);
  slist_free(424242);  // nothing happens
}

// The slot is shared by the whole process, so each JNX_HttpSyncReady here is paired with a wait
// that releases it; without that, the next one would block for good.
TEST(SyncSlotTest, PostBeforeWaitIsKept) {
  JNX_HttpSyncReady();
  JNX_HttpSyncPost(5);
  JNX_HttpSyncPost(6);  // the first answer counts
  int v = 0;
  EXPECT_EQ(JNX_HttpSyncWait(1, &v), 1);
  EXPECT_EQ(v, 5);
}

TEST(SyncSlotTest, TimeOutAndALatePostDoNotReachTheNextHolder) {
  JNX_HttpSyncReady();
  int v = 77;
  EXPECT_EQ(JNX_HttpSyncWait(1, &v), 0);
  // A wait that times out leaves the caller's value alone.
  EXPECT_EQ(v, 77);
  JNX_HttpSyncPost(9);  // nobody holds the slot: dropped
  JNX_HttpSyncReady();
  EXPECT_EQ(JNX_HttpSyncWait(1, &v), 0);
  EXPECT_EQ(v, 77);
}

// Fails at once instead of waiting the second, provided the tests before it released the slot.
TEST(SyncSlotTest, WaitWithoutTheSlotFails) {
  int v = 0;
  EXPECT_EQ(JNX_HttpSyncWait(1, &v), 0);
}

TEST(SyncSlotTest, PostFromAnotherThreadWakesTheHolder) {
  JNX_HttpSyncReady();
  std::thread poster([] { JNX_HttpSyncPost(-3); });
  int v = 0;
  // The post may come before or during the wait; both give 1. The 20 s are only an upper bound for
  // a slow machine.
  EXPECT_EQ(JNX_HttpSyncWait(20, &v), 1);
  EXPECT_EQ(v, -3);
  poster.join();
}

}  // namespace
