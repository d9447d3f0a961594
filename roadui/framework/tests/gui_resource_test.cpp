// The resource tables and their lookups: colours, sentences in both
// languages, picture paths, font sizes, ids outside the tables, and the font
// table that the display set-up fills from the board's font file.
#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display_testkit.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadui/gui_display.h"
#include "roadui/gui_log.h"
#include "roadui/gui_resource.h"
#include "roadui/gui_text.h"

namespace {

// Checks the resource lookups against a second copy of the expected values written out here, so a
// change to a table has to be made in both places. Text16 turns zero-terminated 16-bit text into a
// string that can be compared with a u"" literal, and gives an empty string for a null pointer.
// Log lines are caught by a CaptureStdout created just before the lookups it covers. Tests that
// depend on the stored language or on the font table use a fixture that holds a DisplayBoard; the
// others call the lookups without one.
std::u16string Text16(const uint16_t* text) {
  std::u16string s;
  for (; text && *text; ++text) s.push_back(static_cast<char16_t>(*text));
  return s;
}

// The colour table written out again, three colours a row: index, red,
// green, blue.
const int kColours[15][12] = {
    {0, 255, 255, 255, 15, 18, 18, 18, 30, 255, 255, 255},    {1, 0, 0, 0, 16, 217, 217, 217, 31, 255, 255, 255},
    {2, 255, 0, 0, 17, 23, 23, 23, 32, 11, 11, 11},          {3, 0, 255, 0, 18, 255, 255, 255, 33, 255, 118, 0},
    {4, 0, 0, 255, 19, 255, 255, 255, 34, 255, 252, 0},      {5, 255, 255, 0, 20, 255, 255, 255, 35, 88, 245, 96},
    {6, 0, 255, 255, 21, 255, 255, 255, 36, 255, 0, 0},      {7, 255, 165, 0, 22, 17, 17, 17, 37, 55, 55, 55},
    {8, 255, 192, 203, 23, 17, 17, 17, 38, 255, 118, 0},     {9, 165, 42, 42, 24, 255, 255, 255, 39, 18, 18, 18},
    {10, 238, 130, 238, 25, 255, 255, 255, 40, 187, 187, 187}, {11, 128, 128, 128, 26, 49, 49, 49, 41, 187, 187, 187},
    {12, 210, 105, 30, 27, 49, 49, 49, 42, 71, 71, 71},      {13, 9, 9, 9, 28, 255, 255, 255, 43, 0, 0, 0},
    {14, 1, 2, 3, 29, 255, 255, 255, 44, 0, 0, 0},
};

// A row of kColours holds three groups of four numbers, so group k starts at row[k * 4]. The first
// row therefore gives colours 0, 15 and 30.
TEST(GuiResourceColour, EveryColourAsTheTableSaysOnA32BitSurface) {
  guitest::SurfacePtr s = guitest::MakeSurface(4, 4, 0, 0);  // as the set-up's: no alpha mask
  // Counts the colours compared: 15 rows of three make 45. The check against kGuiColorCount after
  // the loop fails when a colour is added to the table but not to the list above.
  int seen = 0;
  for (const auto& row : kColours)
    for (int k = 0; k < 3; ++k) {
      const int* c = &row[k * 4];
      SCOPED_TRACE("colour " + std::to_string(c[0]));
      // The expected pixel has 0xFF in its top byte, then red, green and blue. Colour 33 (255,
      // 118, 0) becomes 0xFFFF7600.
      uint32_t want = 0xFF000000u | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | uint32_t(c[3]);
      EXPECT_EQ(GetGuiColorByIndex(s.get(), c[0]), want);
      // The fourth byte starts as 0x77, so finding 0 there afterwards shows that the lookup writes
      // it and does not leave it as it was.
      UI_COLOR rgb{9, 9, 9, 0x77};
      GetGuiRGBColorByIndex(&rgb, c[0]);
      EXPECT_EQ(rgb.r, c[1]);
      EXPECT_EQ(rgb.g, c[2]);
      EXPECT_EQ(rgb.b, c[3]);
      EXPECT_EQ(rgb.a, 0) << "the fourth byte";
      ++seen;
    }
  EXPECT_EQ(seen, kGuiColorCount);
  // The key is the table's 1, 2, 3 entry with the top byte set, so a change to that entry also
  // changes which pixels count as the key.
  EXPECT_EQ(GetGuiColorByIndex(s.get(), kGuiColorKeyId), 0xFF010203u) << "the colour key";
}

// Ids outside a table: logged, and a safe value.
TEST(GuiResourceBadId, EachLookupLogsAndGivesASafeValue) {
  guitest::SurfacePtr s = guitest::MakeSurface(1, 1, 0, 0);
  struct Case {
    const char* what;
    int id;
    const char* line;
  };
  // The valid colour ids are 0 to 44, so -1 and 45 are the nearest wrong ids on either side.
  const Case colours[] = {{"color", -1, "[Resource Error] Invalid color id:-1"},
                          {"color", 45, "[Resource Error] Invalid color id:45"}};
  for (const Case& c : colours) {
    CaptureStdout out;
    // A result of 0 cannot be mistaken for a real colour, since the valid ones have 0xFF in the
    // top byte; black is 0xFF000000.
    EXPECT_EQ(GetGuiColorByIndex(s.get(), c.id), 0u);
    UI_COLOR rgb{9, 9, 9, 9};
    GetGuiRGBColorByIndex(&rgb, c.id);
    // The OR of the four bytes is 0 only when all of them are 0, so the structure must be cleared
    // and not left at its 9s.
    EXPECT_EQ(rgb.r | rgb.g | rgb.b | rgb.a, 0);
    // The pixel lookup and the RGB lookup log the same line, so it is expected twice.
    EXPECT_EQ(out.Take(), std::string(c.line) + "\n" + c.line + "\n");
  }
  {
    CaptureStdout out;
    // Id 3 is a valid colour, so the message can only be about the missing structure. The call
    // must return without writing through the pointer.
    GetGuiRGBColorByIndex(nullptr, 3);
    EXPECT_EQ(out.Take(), "[Resource Error] Null color for color id:3\n");
  }
  // The sentences have ids 0 to 3, which makes 4 the first id past the end.
  for (int id : {-1, 4, 1000}) {
    CaptureStdout out;
    const uint16_t* text = GetGuiStringByIndex(id);
    // A bad id gives an empty text and not a null pointer, so a caller can walk to the terminator
    // without a check. The assertion stops the test before text[0] is read through null.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 0) << "an empty text";
    EXPECT_EQ(out.Take(), "[Resource Error] Invalid string id:" + std::to_string(id) + "\n");
  }
  // Id 939 is the last picture. Slot 940 holds the word that closes the table, and the range check
  // has to keep that word from being handed out as a path.
  for (int id : {-1, 940, 941}) {
    CaptureStdout out;
    // Unlike the sentences, a bad picture id gives null, so a caller has to check the path before
    // using it.
    EXPECT_EQ(GetGuiImgPathByIndex(id), nullptr);
    EXPECT_EQ(out.Take(), "[Resource Error] Invalid image id:" + std::to_string(id) + "\n");
  }
}

// GoogleTest builds a new fixture for each test, so a language stored by one test goes into that
// test's own board root.
class GuiResourceStringTest : public ::testing::Test {
 protected:
  guitest::DisplayBoard board_;  // the settings store lives in its root
};

TEST_F(GuiResourceStringTest, KoreanFromTheTableEnglishWidenedLanguageReadEachCall) {
  // Language 0 selects Korean and 1 English. The setting is changed between lookups with no other
  // call, so a lookup that remembered the earlier language would fail below.
  ASSERT_EQ(SetLanguageTypeValue(0), 1);
  const uint16_t* korean = GetGuiStringByIndex(1);
  // The casts compare addresses and not text. Equal addresses mean that the Korean lookup makes no
  // copy.
  EXPECT_EQ(static_cast<const void*>(korean), static_cast<const void*>(GuiWarningTextTable[1].korean))
      << "a pointer into the table";
  EXPECT_EQ(Text16(korean), u"좌측차선을 이탈하였습니다.");

  ASSERT_EQ(SetLanguageTypeValue(1), 1);
  const uint16_t* english = GetGuiStringByIndex(1);
  EXPECT_EQ(Text16(english), u"The risk of left lane departure.");
  // The sentence has 32 characters at 0 to 31, so its terminator is at 32. From there to the end
  // of the buffer everything must be zero.
  for (int i = 32; i < kGuiStringBufferChars; ++i) ASSERT_EQ(english[i], 0) << "cleared at " << i;
  // A longer sentence, then a shorter one: the shared buffer holds no rest.
  EXPECT_EQ(Text16(GetGuiStringByIndex(0)), u"The risk of collision with the car ahead of you.");
  // This sentence has 36 characters and the one before it 48. Without a terminator at 36, the last
  // 12 characters of the earlier sentence would follow it.
  EXPECT_EQ(Text16(GetGuiStringByIndex(3)), u"Please pay attention to the forward.");
  // The pointer kept from the first English lookup now shows sentence 3. A caller must use or copy
  // an English text before it asks for another one.
  EXPECT_EQ(GetGuiStringByIndex(3), english) << "one shared buffer";

  ASSERT_EQ(SetLanguageTypeValue(0), 1);
  EXPECT_EQ(Text16(GetGuiStringByIndex(3)), u"전방상황에 주의하세요.");
  EXPECT_EQ(Text16(GetGuiStringByIndex(0)), u"앞차와의 충돌 위험이 있습니다.");
  EXPECT_EQ(Text16(GetGuiStringByIndex(2)), u"우측차선을 이탈하였습니다.");
}

TEST(GuiResourceTables, KoreanEntriesEndWithinTheirSixtyFourCharacters) {
  for (const GuiWarningText& t : GuiWarningTextTable) {
    // A zero in the last slot means that a walk to the terminator cannot run on into the next
    // entry, even for a sentence that fills its field.
    EXPECT_EQ(t.korean[kGuiStringChars - 1], u'\0');
    EXPECT_EQ(t.english[kGuiStringChars - 1], '\0');
  }
  // Both fields hold 64 characters, at two bytes each for Korean (128) and one byte each for
  // English (64).
  EXPECT_EQ(sizeof(GuiWarningTextTable[0].korean), 128u);
  EXPECT_EQ(sizeof(GuiWarningTextTable[0].english), 64u);
}

// The folders follow the ids: this one serves 0 to 3 and 913 upwards, the next 4 to 865, and the
// last 866 to 912.
const char kUp[] = "/mnt/blackbox/upgrade/";
const char kImg[] = "/mnt/blackbox/res/rova_no_lcd_e/img/";
const char kCam[] = "/mnt/blackbox/res/rova_no_lcd_e/speedcam/img/";

// The cases take the ids where the folder changes, the ends of numbered runs, and names that do
// not follow the usual pattern. Names are compared letter for letter, so entries such as
// tilte_angle and upgrade_poopup have to stay as they are written.
TEST(GuiResourcePictures, PathsByIdRunsAndSpellings) {
  struct Case {
    int id;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {0, kUp, "touch_bg"},
      {1, kUp, "cali_btn_nor"},
      {3, kUp, "cali_btn_back"},
      {4, kImg, "img_bbx_rearcam_state_green"},
      {15, kImg, "img_bbx_ready_clock_0"},
      {24, kImg, "img_bbx_ready_clock_9"},
      {25, kImg, "img_bbx_ready_clock_dot"},
      {42, kImg, "img_bbx_ready_date_month_1"},
      {53, kImg, "img_bbx_ready_date_month_12"},
      {248, kImg, "tilte_angle"},
      {345, kImg, "img_setting_info_speaker_1"},
      {348, kImg, "img_setting_info_speaker_4"},
      {357, kImg, "btn_setting_lcdbright_1_normal"},
      {359, kImg, "btn_setting_lcdbright_3_normal"},
      {361, kImg, "btn_setting_lcdbright_1_press"},
      {448, kImg, "btn_setting_standardtime_utc_-"},
      {449, kImg, "btn_setting_standardtime_utc_+"},
      {451, kImg, "btn_setting_standardtime_utc_0"},
      {500, kImg, "btn_setting_memory_msd_00_normal"},
      {501, kImg, "btn_setting_memory_msd_03_normal"},
      {825, kImg, "img_dialog_only-drive"},
      {846, kImg, "img_record_set_1"},
      {849, kImg, "img_record_set_4"},
      {865, kImg, "btn_dialog_close_2_press"},
      {866, kCam, "img_setting_speedcambg"},
      {912, kCam, "img_setting_num_speedwarringl_9"},
      {913, kUp, "logo"},
      {915, kUp, "upgrade_poopup"},
      {929, kUp, "img_dialog_fwupdate_ver_dot"},
      {939, kUp, "img_dialog_fwupdate_ratio_9"},
  };
  for (const Case& c : cases) {
    const char* path = GetGuiImgPathByIndex(c.id);
    // Stops here on null, because building a std::string from a null pointer is undefined.
    ASSERT_NE(path, nullptr) << c.id;
    EXPECT_EQ(std::string(path), std::string(c.folder) + c.name + ".png") << "image id " << c.id;
  }
  // Two paths are written out whole, so that the check does not rest only on the folder constants
  // joined above.
  EXPECT_STREQ(GetGuiImgPathByIndex(0), "/mnt/blackbox/upgrade/touch_bg.png");
  EXPECT_STREQ(GetGuiImgPathByIndex(866), "/mnt/blackbox/res/rova_no_lcd_e/speedcam/img/img_setting_speedcambg.png");
  // Runs: first id + digit (months from 1).
  for (int d = 0; d <= 9; ++d) {
    // Code that shows a number can add the digit to the first id: digit 7 of the clock is 15 + 7 =
    // 22. A picture inserted in the middle of a run would break that sum.
    EXPECT_EQ(std::string(GetGuiImgPathByIndex(15 + d)), std::string(kImg) + "img_bbx_ready_clock_" +
                                                             std::to_string(d) + ".png");
    EXPECT_EQ(std::string(GetGuiImgPathByIndex(919 + d)), std::string(kUp) + "img_dialog_fwupdate_ver_" +
                                                              std::to_string(d) + ".png");
  }
  // Months count from 1, so the base is 41, one below the first month's id: month 12 is 41 + 12 =
  // 53.
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(std::string(GetGuiImgPathByIndex(41 + m)), std::string(kImg) + "img_bbx_ready_date_month_" +
                                                             std::to_string(m) + ".png");
  // Some pictures are listed under two ids. The paths are compared as text, so the two entries
  // need not share one pointer.
  for (auto pair : {std::pair<int, int>{622, 717}, {623, 718}, {336, 338}})
    EXPECT_STREQ(GetGuiImgPathByIndex(pair.first), GetGuiImgPathByIndex(pair.second)) << pair.first;
  // kGuiImgCount does not count the closing word, so this index is still inside the array although
  // it holds no path.
  EXPECT_EQ(reinterpret_cast<intptr_t>(guiImgTable[kGuiImgCount]), -1) << "the table ends with the -1 word";
}

TEST(GuiResourcePictures, EveryPathIsAPngInOneOfTheThreeFolders) {
  for (int id = 0; id < kGuiImgCount; ++id) {
    std::string p = GetGuiImgPathByIndex(id);
    // rfind with position 0 looks only at the start of the path, which makes it a prefix test. The
    // three folders differ from one another, so at most one flag is true.
    bool up = p.rfind(kUp, 0) == 0, img = p.rfind(kImg, 0) == 0, cam = p.rfind(kCam, 0) == 0;
    EXPECT_TRUE(up || img || cam) << id << " " << p;
    // Comparing the flag with the id range works in both directions: it catches an upgrade picture
    // outside the range as well as another folder's picture inside it.
    EXPECT_EQ(up, id <= 3 || id >= 913) << id;
    EXPECT_EQ(cam, id >= 866 && id <= 912) << id;
    EXPECT_EQ(p.substr(p.size() - 4), ".png") << id;
    EXPECT_EQ(p.find('/', p.rfind('/') + 1), std::string::npos);
  }
}

TEST(GuiResourceFonts, SizesAndIndexesBothWays) {
  const int sizes[] = {14, 16, 20, 24, 26, 30};
  for (int i = 0; i < 6; ++i) {
    // A new capture for each size ties the check for silence to that one pair of lookups.
    CaptureStdout out;
    EXPECT_EQ(GetFontIndex(sizes[i]), i);
    EXPECT_EQ(GetFontSize(i), sizes[i]);
    EXPECT_EQ(out.Take(), "");
  }
  // An unknown size is not rounded to a neighbour: 32 gives index 1, which is 16 points, and not
  // the index of 30.
  for (int size : {15, 18, 32}) {
    CaptureStdout out;
    EXPECT_EQ(GetFontIndex(size), 1);
    EXPECT_EQ(out.Take(), "[Resource Error] Invalid font size:" + std::to_string(size) + "\n");
  }
  // A bad index falls back to 16 points, the size at index 1, so both lookups agree on the same
  // default.
  for (int index : {6, -1}) {
    CaptureStdout out;
    EXPECT_EQ(GetFontSize(index), 16);
    EXPECT_EQ(out.Take(), "[Resource Error] Invalid font index:" + std::to_string(index) + "\n");
  }
}

class GuiFontTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is removed before GuiDebugInit runs, so a log level set by an earlier test does
    // not carry over.
    unsetenv("BB_DEBUG_GUI");
    GuiDebugInit();
  }
  // Runs even when an assertion has ended the test early. A test that has already called
  // SDLDestroy itself is fine too, as a second call finds nothing left to end.
  void TearDown() override { SDLDestroy(); }
  guitest::DisplayBoard board_;
};

TEST_F(GuiFontTableTest, TheSetUpOpensTheBoardsFontAtTheSixSizes) {
  // Checked before the set-up, so that a missing font file is reported as such and not as a fault
  // in the font table.
  ASSERT_EQ(access(board_.Host(kGuiFontPath).c_str(), R_OK), 0) << "boardsim links the GUI font (fonts-nanum)";
  ASSERT_EQ(SDLInit(), 1);
  TTF_Font** fonts = GuiGetFont();
  int last = 0;
  for (int i = 0; i < kGuiFontCount; ++i) {
    ASSERT_NE(fonts[i], nullptr) << i;
    // Starting from 0, each height must be strictly larger than the one before, so two swapped or
    // equal entries fail.
    EXPECT_GT(TTF_FontHeight(fonts[i]), last) << "larger with each index";
    last = TTF_FontHeight(fonts[i]);
  }
  // Index 3 is the 24 point font. A width above 0 shows that the opened font can measure a
  // sentence from the table.
  EXPECT_GT(GuiGetUnicodeStringWidth(fonts[3], GetGuiStringByIndex(1)), 0);
  SDLDestroy();
  // The entries must go back to null when the fonts are closed, or later code would find pointers
  // to freed fonts.
  for (int i = 0; i < kGuiFontCount; ++i) EXPECT_EQ(GuiGetFont()[i], nullptr) << i;
  EXPECT_EQ(TTF_WasInit(), 0) << "SDL_ttf ended";
}

TEST_F(GuiFontTableTest, WithoutTheFontFileTheTableStaysEmptyAndTextSaysNullFont) {
  // Removes the board's font entry before the set-up, which is when the fonts are opened.
  ASSERT_EQ(unlink(board_.Host(kGuiFontPath).c_str()), 0);
  std::vector<std::string> lines;
  {
    CaptureStdout out;
    // A missing font does not fail the set-up: the display still comes up, only without text.
    ASSERT_EQ(SDLInit(), 1);
    lines = guitest::Lines(out.Take());
  }
  int missing = 0;
  // Adds 1 for each line that matches. The total must be 1, so the problem is logged once for the
  // whole table and not once for each of the six sizes.
  for (const std::string& l : lines) missing += l.find("no GUI font") != std::string::npos;
  EXPECT_EQ(missing, 1) << guitest::Rows(lines);
  for (int i = 0; i < kGuiFontCount; ++i) EXPECT_EQ(GuiGetFont()[i], nullptr) << i;
  CaptureStdout out;
  // The surface and the sentence are both present, so the missing font is the reason for the 0 and
  // for the one line logged.
  EXPECT_EQ(GuiDrawUnicodeStringAlign(GuiGetSurface(), UI_RECT{0, 0, 480, 40}, GuiGetFont()[1], GetGuiStringByIndex(1),
                                      UI_COLOR{255, 255, 255, 0}, 1, 1),
            0);
  EXPECT_EQ(out.Take(), "[GuiApi] GuiDrawUnicodeStringAlign - Null font\n");
}

}  // namespace
