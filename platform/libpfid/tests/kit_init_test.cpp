// The kit's work size, initialisation from the dictionaries, its argument
// checks and its memory over repeated initialisations.
#include <regex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "kit_fixture.h"
#include "pfid_dicts/dicts.h"

namespace facekit {
namespace {

using InitTest = KitTest;

// The work size is asked for from a configuration alone, with no session started. For 640x480 it
// has to exceed 76800 bytes, and for 1280x720 it has to be larger still. A zero width and a null
// pointer on either side are refused as bad arguments.
TEST(WorkSizeTest, GrowsWithTheImageAndRefusesNoImage) {
  pfid_tools::KitOptions small, large;
  large.width = 1280;
  large.height = 720;
  pfid_config a = pfid_tools::PluginConfig(small), b = pfid_tools::PluginConfig(large);
  uint32_t sa = 0, sb = 0;
  ASSERT_EQ(PFID2800001(&a, &sa), PFID_OK);
  ASSERT_EQ(PFID2800001(&b, &sb), PFID_OK);
  EXPECT_GT(sa, 640u * 480 / 4);  // at least the half-size copy
  EXPECT_GT(sb, sa);
  a.width = 0;
  EXPECT_EQ(PFID2800001(&a, &sa), PFID_ERR_ARG);
  EXPECT_EQ(PFID2800001(nullptr, &sa), PFID_ERR_ARG);
  EXPECT_EQ(PFID2800001(&b, nullptr), PFID_ERR_ARG);
}

// Index of a kind in the session's table.
size_t Entry(uint32_t kind) {
  // The index serves both the session's dictionary texts and the configuration's table, so these
  // have to keep the order of kDictFiles. A kind that isn't listed gives 0, the same as the first
  // entry, so pass only listed kinds.
  for (size_t i = 0; i < size_t(pfid_dicts::kDictCount); ++i)
    if (pfid_dicts::kDictFiles[i].kind == kind) return i;
  return 0;
}

// One way to ruin one dictionary. The function spoil gets the good text of that kind and the gaze
// dictionary's text, and returns what is to stand in its place. It is a plain function pointer, so
// the lambdas in the table can't capture anything.
struct DictCase {
  const char* name;
  uint32_t kind;
  std::string (*spoil)(const std::string& good, const std::string& other);
};

// The cases go from coarse to fine: empty text, half a file, bytes that are no dictionary, a valid
// dictionary under the wrong kind, and last a gaze file with a single line removed or altered. The
// regular expressions match a key through its newline, so the lines around it stay whole.
const DictCase kBadDicts[] = {
    {"face_missing", PFID_DICT_FACE, [](const std::string&, const std::string&) { return std::string(); }},
    {"eye_missing", PFID_DICT_EYE, [](const std::string&, const std::string&) { return std::string(); }},
    {"alt_missing", PFID_DICT_FACE_ALT, [](const std::string&, const std::string&) { return std::string(); }},
    {"gaze_missing", PFID_DICT_GAZE, [](const std::string&, const std::string&) { return std::string(); }},
    {"face_cut_short", PFID_DICT_FACE, [](const std::string& g, const std::string&) { return g.substr(0, g.size() / 2); }},
    {"eye_garbage", PFID_DICT_EYE, [](const std::string&, const std::string&) { return std::string(5000, '\x9c'); }},
    {"alt_is_the_gaze", PFID_DICT_FACE_ALT, [](const std::string&, const std::string& gaze) { return gaze; }},
    {"gaze_is_a_cascade", PFID_DICT_GAZE, [](const std::string&, const std::string&) {
       return std::string("<?xml version=\"1.0\"?>\n<opencv_storage><cascade></cascade></opencv_storage>\n");
     }},
    {"gaze_without_a_key", PFID_DICT_GAZE, [](const std::string& g, const std::string&) {
       return std::regex_replace(g, std::regex("yaw_scale: [^\n]*\n"), "");
     }},
    {"gaze_out_of_range", PFID_DICT_GAZE, [](const std::string& g, const std::string&) {
       return std::regex_replace(g, std::regex("eye_width: [^\n]*\n"), "eye_width: 0.9\n");
     }},
    {"gaze_not_a_number", PFID_DICT_GAZE, [](const std::string& g, const std::string&) {
       return std::regex_replace(g, std::regex("dark_threshold: [^\n]*\n"), "dark_threshold: dark\n");
     }},
};

void PrintTo(const DictCase& c, std::ostream* os) { *os << c.name; }

class BadDictTest : public KitTest, public ::testing::WithParamInterface<DictCase> {};

// A bad dictionary fails the initialisation, and the context of the earlier
// good one is gone with it.
TEST_P(BadDictTest, FailsInitAndLeavesNoContext) {
  // The good run comes first: it shows that the dictionaries work before one is spoilt, and it
  // creates the context that must be gone afterwards.
  Start();
  std::vector<uint8_t> grey = Frame("open");
  ASSERT_EQ(Analyse(grey).faces.count, 1u);
  std::string& d = kit_.dictionaries()[Entry(GetParam().kind)];
  // In the gaze cases both arguments are the same string. That works because spoil returns a new
  // string, which is assigned only after the call.
  d = GetParam().spoil(d, kit_.dictionaries()[Entry(PFID_DICT_GAZE)]);
  EXPECT_EQ(kit_.Restart(), PFID_ERR_DICT);
  pfid_tools::FrameResult r = Analyse(grey);
  EXPECT_EQ(r.detect, PFID_ERR_NOT_INIT);
  EXPECT_EQ(r.faces.count, 0u);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Dictionaries, BadDictTest, ::testing::ValuesIn(kBadDicts),
                         [](const ::testing::TestParamInfo<DictCase>& i) { return std::string(i.param.name); });

TEST_F(InitTest, TheTableNeedsEachKindOnce) {
  Start();
  pfid_config& cfg = kit_.config();
  // The table is edited in a copy, to which the configuration is then pointed; the copy has to
  // outlive the calls that use it.
  std::vector<pfid_dict> table(cfg.dicts, cfg.dicts + cfg.dict_count);
  cfg.dicts = table.data();
  table[Entry(PFID_DICT_EYE)].kind = PFID_DICT_FACE;  // face twice, no eye
  EXPECT_EQ(PFID2800002(&cfg), PFID_ERR_DICT);
  // The kind is put back before the next check, so that the short count alone causes the failure
  // there.
  table[Entry(PFID_DICT_EYE)].kind = PFID_DICT_EYE;
  // A count of 3 hides the last entry, so one kind is missing though the table still holds it.
  cfg.dict_count = 3;
  EXPECT_EQ(PFID2800002(&cfg), PFID_ERR_DICT);
  cfg.dict_count = 4;
  table.push_back({"x", 1, 9});  // an unknown kind is passed over
  // The push_back may have moved the vector's storage, so the pointer is taken again.
  cfg.dicts = table.data();
  cfg.dict_count = 5;
  EXPECT_EQ(PFID2800002(&cfg), PFID_OK);
  cfg.dicts = nullptr;
  EXPECT_EQ(PFID2800002(&cfg), PFID_ERR_DICT);
}

TEST_F(InitTest, ArgumentsAndImagesAreChecked) {
  std::vector<uint8_t> grey = Frame("open");
  pfid_image img{PFID_IMAGE_GREY, grey.data(), 640, 480, 0};
  pfid_face_result faces;
  pfid_parts_result parts;
  // This configuration never goes through an initialisation, so the three calls below must refuse
  // it even though the image is good.
  pfid_config none = pfid_tools::PluginConfig({});
  // Before any initialisation.
  EXPECT_EQ(PFID2800006(&none, &img, 0, &faces), PFID_ERR_NOT_INIT);
  EXPECT_EQ(PFID2800007(&none, &img, &parts), PFID_ERR_NOT_INIT);
  EXPECT_EQ(PFID2800030(&none, &img, 0, 0, 0, &parts), PFID_ERR_NOT_INIT);
  EXPECT_EQ(PFID2800002(nullptr), PFID_ERR_ARG);
  pfid_config& cfg = kit_.config();
  Start();
  void* work = cfg.work;
  cfg.work = nullptr;
  EXPECT_EQ(PFID2800002(&cfg), PFID_ERR_ARG);
  cfg.work = work;
  // A good initialisation has to follow the refused one, because the argument and image checks
  // below need a context; without it they could stop at PFID_ERR_NOT_INIT.
  ASSERT_EQ(PFID2800002(&cfg), PFID_OK);
  EXPECT_EQ(PFID2800006(&cfg, &img, 0, nullptr), PFID_ERR_ARG);
  EXPECT_EQ(PFID2800006(&cfg, nullptr, 0, &faces), PFID_ERR_ARG);
  struct Bad {
    uint32_t tag, width, height;
    bool null;
  };
  // Each row departs from the good image in one respect: the tag, one column too many, one row too
  // many, no width, no address. A failure thus points to one check.
  for (Bad b : {Bad{0x20000, 640, 480, false}, Bad{PFID_IMAGE_GREY, 641, 480, false},
                Bad{PFID_IMAGE_GREY, 640, 481, false}, Bad{PFID_IMAGE_GREY, 0, 480, false},
                Bad{PFID_IMAGE_GREY, 640, 480, true}}) {
    pfid_image bad{b.tag, b.null ? nullptr : grey.data(), b.width, b.height, 0};
    EXPECT_EQ(PFID2800006(&cfg, &bad, 0, &faces), PFID_ERR_IMAGE);
    // A refused image must also leave the count at 0, so a caller who reads the result anyway sees
    // no faces.
    EXPECT_EQ(faces.count, 0u);
    EXPECT_EQ(PFID2800030(&cfg, &bad, 0, 0, 0, &parts), PFID_ERR_IMAGE);
  }
  // A smaller image than configured is taken.
  std::vector<uint8_t> small(320 * 240, 90);
  pfid_image part{PFID_IMAGE_GREY, small.data(), 320, 240, 0};
  EXPECT_EQ(PFID2800006(&cfg, &part, 0, &faces), PFID_OK);
}

// Init run 20 times, and stop/start cycles as the plug-in makes them, leave
// nothing behind (LeakSanitizer checks at this point as well as at exit).
TEST_F(InitTest, RepeatedInitialisationLeaksNothing) {
  std::vector<uint8_t> grey = Frame("open");
  Start();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(kit_.Restart(), PFID_OK);
    ASSERT_EQ(Analyse(grey).faces.count, 1u);
  }
  // The session is declared inside the loop, so each pass destroys it before the next one starts.
  for (int i = 0; i < 5; ++i) {
    pfid_tools::KitSession again;
    pfid_tools::KitOptions o;
    ASSERT_EQ(again.Start(DictDir(), o), PFID_OK);
    ASSERT_EQ(again.Analyse(grey.data(), 640, 480).faces.count, 1u);
  }
#if defined(__SANITIZE_ADDRESS__)
  // The recoverable check returns non-zero on a leak instead of ending the process, so it can be
  // tested like any other value.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace facekit
