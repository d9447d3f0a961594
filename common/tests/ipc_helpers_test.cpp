/*
 * Checks the message helpers at the edges of the 800-byte data area and with size fields that do
 * not fit it. Messages and targets are first filled with marker bytes, so that stale, missing or
 * surplus bytes show up. The put tests look at size and raw data, the get tests set size by hand
 * as a sender might, and the last ones send whole records through a message and check the
 * fixed-width text fields.
 */
#include "common/ipc_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/field_text.h"
#include "common/ipc_ids.h"
#include "common/records.h"

namespace {

// A message whose every data byte is garbage, as a careless sender leaves it.
IPC_MESSAGE Dirty(int32_t size) {
  IPC_MESSAGE m;
  // 0xAB differs from 0 and from the fillers 0x77 and 0x11 used for the targets below, so a byte
  // shows where it came from.
  std::memset(&m, 0xAB, sizeof m);
  m.type = IPC_MSG_TYPE_ROADCTL;
  m.id = IPC_MSG_ID_ROADCTL_SD_FORMAT;
  m.size = size;
  return m;
}

// True when the data bytes from index from onward are all 0. With from equal to the data size
// nothing is left to check and the result is true.
bool DataZeroFrom(const IPC_MESSAGE& m, size_t from) {
  for (size_t i = from; i < sizeof m.data; ++i)
    if (m.data[i] != 0) return false;
  return true;
}

TEST(IpcMake, ZeroFillsAndSetsTypeAndId) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADREC, IPC_MSG_ID_ROADREC_ENCODING_STOP);
  EXPECT_EQ(m.type, 4000);
  EXPECT_EQ(m.id, 4002);
  EXPECT_EQ(m.size, 0);
  EXPECT_TRUE(DataZeroFrom(m, 0));
}

TEST(IpcPut, IntegersAreLittleEndianWords) {
  // Starts from garbage in the whole data area, so bytes left uncleared behind the integers would
  // fail DataZeroFrom.
  IPC_MESSAGE m = Dirty(800);
  ASSERT_EQ(IpcPut2Int(&m, 0x01020304, -2), 1);
  EXPECT_EQ(m.size, 8);
  // -2 is 0xFFFFFFFE, so its low byte 0xFE comes first.
  const uint8_t expect[8] = {4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(m.data, expect, 8), 0);
  EXPECT_TRUE(DataZeroFrom(m, 8));
  ASSERT_EQ(IpcPutInt(&m, 7), 1);
  EXPECT_EQ(m.size, 4);
  EXPECT_TRUE(DataZeroFrom(m, 4));
  const int32_t many[200] = {1};
  // 200 integers fill the 800 bytes exactly; 201 would need 804.
  EXPECT_EQ(IpcPutInts(&m, many, 200), 1);
  EXPECT_EQ(m.size, 800);
  EXPECT_EQ(IpcPutInts(&m, many, 201), 0);
  EXPECT_EQ(IpcPutInts(&m, many, -1), 0);
}

TEST(IpcPut, RecordsUpTo800BytesOnly) {
  struct Case {
    size_t length;
    int result;
  };
  // 338 and 772 are the sizes of UserDataRecord and ROADREC_INFO; 800 and 801 lie on either side
  // of the limit.
  const Case cases[] = {{0, 1}, {1, 1}, {338, 1}, {772, 1}, {800, 1}, {801, 0}, {4096, 0}};
  static uint8_t source[4096];
  std::memset(source, 0x5A, sizeof source);
  for (const Case& c : cases) {
    IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADREC, IPC_MSG_ID_ROADREC_ENCODING_START);
    // Gives the message known content, so the refused cases can show that both size and data
    // survived.
    IpcPutInt(&m, 99);
    EXPECT_EQ(IpcPutRecord(&m, source, c.length), c.result) << c.length;
    if (c.result) {
      EXPECT_EQ(m.size, static_cast<int32_t>(c.length));
      EXPECT_EQ(std::memcmp(m.data, source, c.length), 0);
      EXPECT_TRUE(DataZeroFrom(m, c.length));
    } else {
      // A refused record leaves the message as it was.
      EXPECT_EQ(m.size, 4);
      EXPECT_EQ(IpcGetInt(m, 0), 99);
    }
  }
  EXPECT_EQ(IpcPutRecord(nullptr, source, 4), 0);
  IPC_MESSAGE m = IpcMake(1000, 1001);
  EXPECT_EQ(IpcPutRecord(&m, nullptr, 4), 0);
}

TEST(IpcPut, TextCutAt799WithSizeTheCharacters) {
  struct Case {
    size_t length;
    int32_t size;
  };
  // From 800 characters on the text is cut at 799, which leaves the last data byte for the NUL.
  const Case cases[] = {{0, 0}, {5, 5}, {798, 798}, {799, 799}, {800, 799}, {1000, 799}};
  for (const Case& c : cases) {
    std::string text(c.length, 'n');
    IPC_MESSAGE m = Dirty(0);
    ASSERT_EQ(IpcPutText(&m, text.c_str()), 1);
    EXPECT_EQ(m.size, c.size) << c.length;
    EXPECT_EQ(m.data[c.size], 0) << "a NUL follows the text";
    EXPECT_TRUE(DataZeroFrom(m, static_cast<size_t>(c.size)));
  }
  IPC_MESSAGE m = Dirty(0);
  EXPECT_EQ(IpcPutText(&m, nullptr), 1);
  EXPECT_EQ(m.size, 0);
}

TEST(IpcPut, IntegerThenTextForTheFileTransfer) {
  struct Case {
    size_t length;
    int32_t size;
  };
  // The size includes the 4 bytes of the integer: 795 characters give 799, and 796 are cut to 795.
  const Case cases[] = {{0, 4}, {30, 34}, {795, 799}, {796, 799}, {2000, 799}};
  for (const Case& c : cases) {
    std::string name(c.length, 'f');
    IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_WIFI, IPC_MSG_ID_WIFI_FILE_SEND);
    ASSERT_EQ(IpcPutIntText(&m, 3, name.c_str()), 1);
    EXPECT_EQ(m.size, c.size) << c.length;
    WIFI_FILE_REQUEST req;
    // Reads the same bytes as a record, so the integer must land in fileType and the text in name.
    IpcGetRecord(m, &req);
    EXPECT_EQ(req.fileType, 3);
    EXPECT_EQ(FieldText(req.name).size(), static_cast<size_t>(c.size - 4));
    char back[1024];
    EXPECT_EQ(IpcGetText(m, back, sizeof back, 4), c.size - 4);
  }
}

// Sizes below 0 count as 0 and sizes above 800 as 800, so INT32_MAX still yields the second word,
// while index 200 lies outside the data area.
TEST(IpcGet, IntegersReadOnlyWhatTheMessageCarries) {
  struct Case {
    int32_t size;
    int index;
    int32_t value;
  };
  // Data bytes are 0xAB everywhere beyond the carried ones.
  const Case cases[] = {
      {0, 0, 0},
      {4, 0, 0x11223344},
      {4, 1, 0},
      {8, 1, 0x55667788},
      {2, 0, 0x3344},  // only the two carried bytes count
      {6, 1, 0x7788},
      {-4, 0, 0},
      {INT32_MIN, 0, 0},
      {800, 199, static_cast<int32_t>(0xABABABAB)},
      {INT32_MAX, 1, 0x55667788},
      {800, 200, 0},
      {800, -1, 0},
  };
  for (const Case& c : cases) {
    IPC_MESSAGE m = Dirty(c.size);
    // These words replace the first 8 garbage bytes. Size 2 carries 0x44 and 0x33, giving 0x3344;
    // size 6 adds two bytes of the second word, giving 0x7788.
    const int32_t words[2] = {0x11223344, 0x55667788};
    std::memcpy(m.data, words, sizeof words);
    EXPECT_EQ(IpcGetInt(m, c.index), c.value) << c.size << "/" << c.index;
  }
}

TEST(IpcGet, RecordCopiesWhatIsCarriedAndZeroesTheRest) {
  struct Case {
    int32_t size;
    size_t copied;
  };
  // StreamInfo takes 480 bytes, so the expected count is the size limited to 0 to 480.
  const Case cases[] = {
      {0, 0}, {100, 100}, {480, 480}, {600, 480}, {800, 480}, {5000, 480}, {-1, 0}, {INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    IPC_MESSAGE m = Dirty(c.size);
    StreamInfo info;
    // Behind the copied part zeros are expected, so any 0x77 left over means that the clearing
    // missed a byte.
    std::memset(&info, 0x77, sizeof info);
    EXPECT_EQ(IpcGetRecord(m, &info), c.copied) << c.size;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&info);
    for (size_t i = 0; i < sizeof info; ++i)
      ASSERT_EQ(bytes[i], i < c.copied ? 0xAB : 0) << c.size << " byte " << i;
  }
}

TEST(IpcGet, UpdateLeavesTheRestOfTheBlock) {
  IPC_MESSAGE m = Dirty(8);
  ROADPLAY_INFO block;
  std::memset(&block, 0x11, sizeof block);
  EXPECT_EQ(IpcUpdateRecord(m, &block, sizeof block), 8u);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
  // Byte 7 is the last one carried, byte 8 the first that must keep the filler.
  EXPECT_EQ(bytes[7], 0xAB);
  EXPECT_EQ(bytes[8], 0x11);
  EXPECT_EQ(bytes[379], 0x11);
  // A size beyond the data area must not carry the copy past the end of the block.
  m.size = 10000;
  EXPECT_EQ(IpcUpdateRecord(m, &block, sizeof block), sizeof block);
}

// The expected length is the smallest of what size carries past offset, 799 - offset and out_size
// - 1, and never below 0. Size 10 at offset 4 leaves 6; a 16-byte buffer takes 15 characters and
// the NUL.
TEST(IpcGet, TextAtMost799CharactersAndANul) {
  struct Case {
    int32_t size;
    size_t out_size;
    int offset;
    int length;
  };
  // The data holds 800 letters and no NUL.
  const Case cases[] = {
      {0, 1024, 0, 0},      {10, 1024, 0, 10},   {799, 1024, 0, 799}, {800, 1024, 0, 799},
      {90000, 1024, 0, 799}, {-3, 1024, 0, 0},   {800, 16, 0, 15},    {800, 1, 0, 0},
      {800, 1024, 4, 795},  {10, 1024, 4, 6},    {3, 1024, 4, 0},     {800, 1024, 800, 0},
      {800, 1024, -1, 0},
  };
  for (const Case& c : cases) {
    IPC_MESSAGE m = Dirty(c.size);
    std::memset(m.data, 'a', sizeof m.data);
    char out[1024];
    // With this filler the NUL checked below must come from the call itself, also when the length
    // is 0.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(IpcGetText(m, out, c.out_size, c.offset), c.length) << c.size << "/" << c.out_size;
    EXPECT_EQ(out[c.length], '\0');
    EXPECT_EQ(strlen(out), static_cast<size_t>(c.length));
  }
}

TEST(IpcGet, TextEndsAtTheFirstNul) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, IPC_MSG_ID_ROADCTL_ENCODING_INF_REC_DONE);
  IpcPutText(&m, "/mnt/mmc/Normal/x.avi");
  m.size = 800;  // a sender that counts the whole data area
  char out[64];
  // The path has 21 characters; the zeros that IpcPutText left behind it end the text, not the
  // size.
  EXPECT_EQ(IpcGetText(m, out, sizeof out), 21);
  EXPECT_STREQ(out, "/mnt/mmc/Normal/x.avi");
}

TEST(IpcRoundTrip, RecordsSurviveAMessage) {
  ROADREC_INFO info{};
  SetFieldText(info.version, "0.20");
  info.recordStatus = -1;
  info.pip.rear[2].zoom = 3;
  info.rtcTm.tm_year = 124;
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADREC, IPC_MSG_ID_ROADREC_ENCODING_START);
  ASSERT_EQ(IpcPutRecord(&m, info), 1);
  EXPECT_EQ(m.size, 772);
  ROADREC_INFO back;
  EXPECT_EQ(IpcGetRecord(m, &back), 772u);
  // Compares all bytes, including the fields not set above.
  EXPECT_EQ(std::memcmp(&info, &back, sizeof info), 0);

  UserDataRecord rec{};
  rec.tag = 'R';
  rec.satCount = 9;
  // Reuses the message that held 772 bytes; the shorter record must replace the size too.
  ASSERT_EQ(IpcPutRecord(&m, rec), 1);
  EXPECT_EQ(m.size, 338);
  UserDataRecord rec2;
  EXPECT_EQ(IpcGetRecord(m, &rec2), 338u);
  EXPECT_EQ(rec2.tag, 'R');
  EXPECT_EQ(rec2.satCount, 9);
}

TEST(FieldText, ReadBoundedByTheWidthAndWrittenWithANul) {
  NETDEVICE_NETCONFIG net;
  std::memset(&net, 'x', sizeof net);  // both texts fill their fields
  // There is no NUL within the 48 bytes, so the field width must end the read.
  EXPECT_EQ(FieldText(net.ssid), std::string(48, 'x'));
  SetFieldText(net.ssid, std::string(60, 's').c_str());
  // 60 characters are cut to 47, and the 48th byte is kept for the NUL.
  EXPECT_EQ(FieldText(net.ssid), std::string(47, 's'));
  EXPECT_EQ(net.ssid[47], '\0');
  // The overlong write to ssid must not reach the other field.
  EXPECT_EQ(FieldText(net.password), std::string(48, 'x'));
  SetFieldText(net.password, nullptr);
  EXPECT_EQ(FieldText(net.password), "");
}

}  // namespace
