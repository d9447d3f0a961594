// Name patterns, the layout of a card, need-format cases and bad records.
#include <regex.h>
#include <unistd.h>

#include <cstring>

#include "fileman_fixture.h"

namespace fmtest {
namespace {

// Checks the three patterns by themselves, compiled with the C library. A bound followed by "+"
// repeats the whole group: the date needs a multiple of eight digits, so seven fail, and the
// channel a multiple of two letters, so "FOO" fails. The flags ignore case, which is why "fo_e"
// and ".tff_recordreserved9999.sys" match.
TEST(FileManPatternTest, RecordPatternsAcceptRecordingsAndReservedFilesOnly) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {kFilePattern, "20240301-09h05m07s_FO_N.avi", true},
      {kFilePattern, "20240301-09h05m07s_FO_N.tmp", true},
      {kFilePattern, "20240301-09h05m07s_FR_P.AVI", true},
      {kFilePattern, "20240301-09h05m07s_fo_e.avi", true},
      {kFilePattern, "20240301-09h05m07s_E.jpg", false},
      {kFilePattern, "20240301-09h05m07s_FOO_N.avi", false},
      {kFilePattern, "20240301-09h05m07s_FO_N.avi.part", false},
      {kFilePattern, "2024030-09h05m07s_FO_N.avi", false},
      {kFilePattern, "20240301_09h05m07s_FO_N.avi", false},
      {kFilePattern, "x20240301-09h05m07s_FO_N.avi", false},
      {kFilePattern, ".TFF_RECORDRESERVED0001.SYS", false},
      {kReservedPattern, ".TFF_RECORDRESERVED0001.SYS", true},
      {kReservedPattern, ".tff_recordreserved9999.sys", true},
      {kReservedPattern, ".TFF_RECORDRESERVED001.SYS", false},
      {kReservedPattern, ".TFF_RECORDRESERVED00001.SYS", false},
      {kReservedPattern, ".TFF_RECORDRESERVED0001.SYSX", false},
      {kReservedPattern, "20240301-09h05m07s_FO_N.avi", false},
      {kFolderPattern, "20240301_090507", true},
      {kFolderPattern, "20240301-090507", false},
      {kFolderPattern, "Normal", false},
  };
  for (const Case& c : cases) {
    regex_t re;
    // The bound followed by "+" must compile: the manager refuses to start
    // where the C library does not take it.
    ASSERT_EQ(regcomp(&re, c.pattern, REG_EXTENDED | REG_ICASE | REG_NOSUB), 0) << c.pattern;
    EXPECT_EQ(regexec(&re, c.name, 0, nullptr, 0) == 0, c.match) << c.name << " against " << c.pattern;
    regfree(&re);
  }
}

// Follows one card through a first start, a refused second start and a restart, to show both what
// is laid out and what is left alone the next time.
TEST_F(FileManTest, LaysOutTheSevenFoldersAndReservedFilesOfA256MiBCard) {
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(JNX_FileMan_IsNeedFormat(h), 0);
  EXPECT_EQ(JNX_FileMan_GetHandleNum(), 1);
  // 256 MiB in 4 MiB slots: 60 % -> 38, 20 % -> 12, 10 % -> 6.
  struct Want {
    // Shares round down to whole slots: 20 % of 256 MiB is 51.2 MiB, or 12.8 slots, and gives 12.
    // Folders limited by count get no reserved files, since their files are not taken from a
    // share.
    const char* folder;
    int reserved;
  } wants[] = {{"Normal", 38}, {"Event", 12}, {"Motion", 6}, {"Camcorder", 0},
               {"Ejpg", 0},    {"Jpg", 0},    {"Parking", 6}};
  for (const Want& w : wants) {
    std::string folder = std::string("/mnt/mmc/") + w.folder;
    struct stat st;
    ASSERT_EQ(BoardStat(folder, &st), 1) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ReservedCount(folder), w.reserved) << folder;
    EXPECT_EQ(int(Files(folder).size()), w.reserved) << folder << " holds nothing else";
  }
  std::string first = "/mnt/mmc/Normal/.TFF_RECORDRESERVED0001.SYS";
  struct stat st;
  ASSERT_EQ(BoardStat(first, &st), 1);
  EXPECT_EQ(uint64_t(st.st_size), 4 * kMiB);
  // st_blocks counts units of 512 bytes, so a file of 4 MiB must occupy less than 64 KiB on disk
  // here.
  EXPECT_LT(st.st_blocks * 512, 64 * 1024) << "sparse on the development machine";
  // Numbers start at 0001, so 38 slots end at 0038.
  EXPECT_TRUE(Exists("/mnt/mmc/Normal/.TFF_RECORDRESERVED0038.SYS"));
  // Reserved files are no recordings: they are left out of the counts and cannot be the latest
  // file.
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, 0), 0);
  EXPECT_EQ(h->GetFileNum(h), 0);
  EXPECT_EQ(JNX_FileMan_GetLatestFilePath(h), nullptr);

  EXPECT_EQ(Init(CardRecords()), nullptr) << "one manager per root";
  // A file made anew would have the same name and size, so the inode is what tells whether it was
  // kept.
  ino_t inode = Inode(first);
  DeInit(h);
  EXPECT_EQ(JNX_FileMan_GetHandleNum(), 0);
  h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Inode(first), inode) << "an empty reserved file is kept";
  EXPECT_EQ(ReservedCount("/mnt/mmc/Normal"), 38);
}

// Runs a manager on the second mount alone, with one folder whose files the writer makes, and
// fills it one file past its share.
TEST_F(FileManTest, SecondCardGetsItsOwnIndexAndSize) {
  Put("/sim/mmc1.size", "128M\n");
  std::vector<JNX_FILEMAN_INFO> records = {CardRecords()[0]};
  records[0].m_fileSize = 0;  // the second card's drive record: no pre-allocation
  records[0].m_recoveryCB = nullptr;
  JNX_FILEMAN* h = Init(records, "/mnt/mmc1");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(JNX_FileMan_IsNeedFormat(h), 0);
  EXPECT_EQ(ReservedCount("/mnt/mmc1/Normal"), 0) << "no fixed size: the writer makes the files";
  // The card index follows from the root, so nothing answers for card 0 while only "/mnt/mmc1" is
  // managed.
  EXPECT_EQ(JNX_FileMan_GetHandleMain(0, kNormal), nullptr);
  JNX_FILEMAN_FOLDER* folder = JNX_FileMan_GetHandleMain(1, kNormal);
  ASSERT_NE(folder, nullptr);
  EXPECT_STREQ(JNX_FileMan_GetPath(folder), "/mnt/mmc1/Normal");

  // 60 % of 128 MiB = 19 slots of 4 MiB (f104) before the oldest goes.
  for (int i = 0; i < 20; ++i) {
    std::string path = NewFile(h, kNormal, i);
    ASSERT_FALSE(path.empty());
    // Without a fixed size NewFile only hands out a path. The test plays the writer and puts the
    // file there before FileDone, which gives it the "avi" extension.
    EXPECT_FALSE(Exists(path)) << "left to the writer";
    Put(path, "x");
    ASSERT_EQ(h->FileDone(h, kNormal, path.c_str(), "avi", 1, 0), 0);
  }
  // 60 % of 128 MiB is 76.8 MiB, or 19.2 slots, so 19 files stay and the twentieth costs exactly
  // one, the oldest. It is reported under its finished name.
  ASSERT_EQ(RemovedCalls().size(), 1u);
  EXPECT_EQ(RemovedCalls()[0].second, 1) << "card index of /mnt/mmc1";
  EXPECT_EQ(RemovedCalls()[0].first, "/mnt/mmc1/Normal/20240301-09h00m00s_FO_N.avi");
}

// Each case spoils a fresh card before the manager starts.
TEST_F(FileManTest, NeedsFormatWhenTheCardCannotBeUsed) {
  // The link leads to a real directory, so it is caught only if links are not followed. With 32
  // MiB a share of 10 % is 3.2 MiB, less than one file of 4 MiB; "big" holds no number at all.
  struct Case {
    const char* name;
    void (*spoil)(FileManTest*);
  } cases[] = {
      {"root missing", [](FileManTest* t) { ASSERT_EQ(rmdir(t->root_.Host("/mnt/mmc").c_str()), 0); }},
      {"root is a file",
       [](FileManTest* t) {
         ASSERT_EQ(rmdir(t->root_.Host("/mnt/mmc").c_str()), 0);
         t->Put("/mnt/mmc", "x");
       }},
      {"folder name is a file", [](FileManTest* t) { t->Put("/mnt/mmc/Event", "x"); }},
      {"folder name is a link",
       [](FileManTest* t) { ASSERT_EQ(symlink("/tmp", t->root_.Host("/mnt/mmc/Motion").c_str()), 0); }},
      {"share smaller than a file", [](FileManTest* t) { t->SetCardSize("32M"); }},
      {"card size unknown", [](FileManTest* t) { t->SetCardSize("big"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wipes what the case before left behind; the size is set again below because two cases change
    // it.
    sim::ClearFolder(root_.Host("/mnt"));
    ASSERT_EQ(BoardMkdirs("/mnt/mmc"), 1);
    SetCardSize("256M");
    c.spoil(this);
    JNX_FILEMAN* h = Init(CardRecords());
    // A card that cannot be used still yields a handle, unlike a bad record, so that the caller
    // can ask whether to format.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(JNX_FileMan_IsNeedFormat(h), 1);
    int r = 0;
    EXPECT_EQ(NewFile(h, kNormal, 0, &r), "");
    EXPECT_EQ(r, JNX_FILEMAN_ERR);
    // In the 32 MiB case Normal alone would have room for 4 files, yet nothing is reserved: one
    // folder that does not fit holds back the others too.
    EXPECT_EQ(ReservedCount("/mnt/mmc/Normal"), 0);
    // Needed in each round, because a root still in use would make the next Init return null.
    DeInit(h);
  }
}

// Each case breaks one field of the first record; the manager refuses to start.
TEST_F(FileManTest, RefusesBadRecords) {
  // Filled to the last byte without a terminator, so the manager must bound its reading. Static,
  // because lambdas without captures can name it and still convert to plain function pointers.
  static char unterminated[64];
  memset(unterminated, 'A', sizeof(unterminated));
  // Each value misses by as little as possible. 61 makes the shares add up to 101, a prefix length
  // of 18 is one short, and ".XYZ_RECORDRESERVED" keeps the right length of 19, so only the
  // pattern can refuse it. kEvent is the mode the second record already has.
  struct Case {
    const char* name;
    void (*spoil)(JNX_FILEMAN_INFO*);
  } cases[] = {
      {"no folder name", [](JNX_FILEMAN_INFO* r) { r->m_mainPath = nullptr; }},
      {"unterminated folder name", [](JNX_FILEMAN_INFO* r) { r->m_mainPath = unterminated; }},
      {"folder name with a slash", [](JNX_FILEMAN_INFO* r) { r->m_mainPath = "a/b"; }},
      {"folder name ..", [](JNX_FILEMAN_INFO* r) { r->m_mainPath = ".."; }},
      {"pattern that does not compile", [](JNX_FILEMAN_INFO* r) { r->m_filePattern = "^[0-9"; }},
      {"no reserved pattern", [](JNX_FILEMAN_INFO* r) { r->m_reservedPattern = nullptr; }},
      {"reserved pattern refusing its own files", [](JNX_FILEMAN_INFO* r) { r->m_reservedPrefix = ".XYZ_RECORDRESERVED"; }},
      {"prefix length", [](JNX_FILEMAN_INFO* r) { r->m_reservedPrefixLen = 18; }},
      {"no digits", [](JNX_FILEMAN_INFO* r) { r->m_reservedDigits = 0; }},
      {"unterminated extension", [](JNX_FILEMAN_INFO* r) { r->m_reservedExt = unterminated; }},
      {"allocation type", [](JNX_FILEMAN_INFO* r) { r->m_sizeAllocType = 3; }},
      {"share of 0", [](JNX_FILEMAN_INFO* r) { r->m_ratio = 0; }},
      {"shares above 100", [](JNX_FILEMAN_INFO* r) { r->m_ratio = 61; }},
      {"negative size", [](JNX_FILEMAN_INFO* r) { r->m_fileSize = -1; }},
      {"mode of another record", [](JNX_FILEMAN_INFO* r) { r->m_recMode = kEvent; }},
      {"no mode", [](JNX_FILEMAN_INFO* r) { r->m_recMode = 0; }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that one broken field is all that differs from a good set.
    std::vector<JNX_FILEMAN_INFO> records = CardRecords();
    c.spoil(&records[0]);
    EXPECT_EQ(Init(records), nullptr) << c.name;
  }
  std::vector<JNX_FILEMAN_INFO> records = CardRecords();
  // Pads the seven records with four copies of the first.
  records.resize(11, records[0]);
  EXPECT_EQ(JNX_FileMan_Init("/mnt/mmc", records.data(), 11, 0, nullptr), nullptr) << "11 records";
  EXPECT_EQ(JNX_FileMan_Init("/mnt/mmc", records.data(), 0, 0, nullptr), nullptr) << "no record";
  EXPECT_EQ(JNX_FileMan_Init("/mnt/mmc", nullptr, 3, 0, nullptr), nullptr);
  // A count of 7 covers just the good records at the front, so from here on the root alone is at
  // fault.
  EXPECT_EQ(JNX_FileMan_Init(nullptr, records.data(), 7, 0, nullptr), nullptr);
  EXPECT_EQ(JNX_FileMan_Init("mnt/mmc", records.data(), 7, 0, nullptr), nullptr) << "relative root";
  EXPECT_EQ(JNX_FileMan_Init(unterminated, records.data(), 7, 0, nullptr), nullptr);
  // Refused starts must leave no handle registered and no folder on the card.
  EXPECT_EQ(JNX_FileMan_GetHandleNum(), 0);
  EXPECT_EQ(Files("/mnt/mmc").size(), 0u) << "nothing made";
}

// Functions that return a number answer with the argument error, those that return a pointer with
// null.
TEST_F(FileManTest, NullAndUnknownHandlesAreRefused) {
  EXPECT_EQ(JNX_FileMan_IsNeedFormat(nullptr), JNX_FILEMAN_ERR_ARG);
  EXPECT_EQ(JNX_FileMan_GetLatestFilePath(nullptr), nullptr);
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(nullptr, 0), JNX_FILEMAN_ERR_ARG);
  EXPECT_EQ(JNX_FileMan_DeInit(nullptr), JNX_FILEMAN_ERR_ARG);
  EXPECT_EQ(JNX_FileMan_GetPath(nullptr), nullptr);
  // Preset to a value other than 0, to show that the flag is written even when the folder is null.
  int more = 7;
  EXPECT_EQ(JNX_FileMan_GetRecFileNameAll(nullptr, 0, &more), nullptr);
  EXPECT_EQ(more, 0);
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  // Its contents equal those of the real handle, so only a check of the address can tell them
  // apart.
  JNX_FILEMAN copy = *h;  // a handle the manager never gave out
  EXPECT_EQ(JNX_FileMan_IsNeedFormat(&copy), JNX_FILEMAN_ERR_ARG);
  char out[JNX_FILEMAN_PATH_MAX] = "x";
  struct tm t = At(0);
  EXPECT_EQ(h->NewFile(&copy, kNormal, &t, "N", 1, "tmp", out, MakeName), JNX_FILEMAN_ERR_ARG);
  EXPECT_EQ(h->NewFile(h, kNormal, &t, "N", 1, "tmp", out, nullptr), JNX_FILEMAN_ERR_ARG);
  EXPECT_EQ(h->NewFile(h, kNormal, &t, "N", 1, "tmp", nullptr, MakeName), JNX_FILEMAN_ERR_ARG);
  // The handle and all pointers are good here, so the mode alone is refused.
  EXPECT_EQ(h->NewFile(h, 128, &t, "N", 1, "tmp", out, MakeName), JNX_FILEMAN_ERR_ARG) << "no folder of mode 128";
  // The buffer started as "x": a refused call leaves an empty path, not an old one that a caller
  // might open.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(h->FileDone(h, kNormal, nullptr, "avi", 1, 0), JNX_FILEMAN_ERR_ARG);
}

}  // namespace
}  // namespace fmtest
