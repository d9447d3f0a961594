// The kit on rendered driver faces: faces, eye openness, gaze, detect modes
// and the second face cascade.
#include <cmath>
#include <cstdlib>
#include <regex>

#include "kit_fixture.h"

namespace facekit {
namespace {

using FacesTest = KitTest;

// Open eyes with head motion: one face in 95 % of 50 frames, both eyes open,
// the gaze ahead.
TEST_F(FacesTest, OpenEyesAreFoundOpenAndLookingAhead) {
  Start();
  int one_face = 0;
  for (int n = 0; n < 50; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    pfid_tools::FrameResult r = Analyse(Frame("open", n));
    ASSERT_EQ(r.detect, PFID_OK);
    if (r.faces.count != 1) continue;
    ++one_face;
    EXPECT_NEAR(r.faces.faces[0].box.width, 205, 30);
    EXPECT_EQ(r.parts, PFID_OK);
    EXPECT_EQ(r.gaze, PFID_OK);
    for (const pfid_eye_measure& m : r.parts_result.measure) EXPECT_GE(Ratio(m), 0.15) << m.a << " " << m.b;
    EXPECT_LE(std::abs(r.parts_result.angle), 9);
  }
  EXPECT_GE(one_face, 48);
}

// Closed eyes keep their sockets: the face stays, the lash line gives a small
// b that is still above 0 (0 would count as open).
TEST_F(FacesTest, ClosedEyesGiveASmallDarkHeight) {
  Start();
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    pfid_tools::FrameResult r = Analyse(Frame("closed", n));
    ASSERT_EQ(r.faces.count, 1u);
    for (const pfid_eye_measure& m : r.parts_result.measure) {
      EXPECT_GT(m.a, 0);
      EXPECT_GT(m.b, 0);
      EXPECT_LT(Ratio(m), 0.15) << m.a << " " << m.b;
    }
  }
}

struct GazeCase {
  const char* pose;
  int angle;
  int code;
};

void PrintTo(const GazeCase& c, std::ostream* os) { *os << c.pose; }

class GazeTest : public KitTest, public ::testing::WithParamInterface<GazeCase> {};

TEST_P(GazeTest, DirectionCodeAndAngle) {
  const GazeCase& c = GetParam();
  Start();
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    pfid_tools::FrameResult r = Analyse(Frame(c.pose, n));
    ASSERT_EQ(r.faces.count, 1u);
    const pfid_parts_result& p = r.parts_result;
    EXPECT_EQ(p.direction, c.code);
    EXPECT_NEAR(p.angle, c.angle, 5);
    EXPECT_EQ(p.angle, std::abs(p.yaw) >= std::abs(p.pitch) ? p.yaw : p.pitch);
    for (const pfid_eye_measure& m : p.measure) EXPECT_GE(Ratio(m), 0.15);
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, GazeTest,
                         ::testing::Values(GazeCase{"yaw -25", -25, PFID_DIR_LEFT}, GazeCase{"yaw 25", 25, PFID_DIR_RIGHT},
                                           GazeCase{"pitch -20", -20, PFID_DIR_UP},
                                           GazeCase{"pitch 20", 20, PFID_DIR_DOWN}),
                         [](const ::testing::TestParamInfo<GazeCase>& i) {
                           std::string n = std::regex_replace(std::string(i.param.pose), std::regex(" -"), "_minus_");
                           return std::regex_replace(n, std::regex(" "), "_");
                         });

TEST_F(FacesTest, TheCabinAloneHasNoFace) {
  Start();
  for (int n = 0; n < 10; ++n) {
    pfid_tools::FrameResult r = Analyse(Frame("none", n));
    EXPECT_EQ(r.detect, PFID_OK);
    EXPECT_EQ(r.faces.count, 0u) << "frame " << n;
  }
  // Parts need a face from the last detection.
  std::vector<uint8_t> grey = Frame("none");
  pfid_image img{PFID_IMAGE_GREY, grey.data(), 640, 480, 0};
  pfid_face_result faces;
  ASSERT_EQ(PFID2800006(&kit_.config(), &img, 0, &faces), PFID_OK);
  pfid_parts_result parts;
  EXPECT_EQ(PFID2800007(&kit_.config(), &img, &parts), PFID_ERR_NO_FACE);
}

TEST_F(FacesTest, AMinimumWidthAboveTheFaceFindsNone) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Start(mode, 300);
    EXPECT_EQ(Analyse(Frame("open")).faces.count, 0u);
    Start(mode, 150);
    EXPECT_EQ(Analyse(Frame("open")).faces.count, 1u);
  }
}

// Detect mode 1 searches a half-size copy and gives boxes in full-size pixels.
TEST_F(FacesTest, HalfSizeDetectionFindsTheSameFace) {
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    std::vector<uint8_t> grey = Frame("open", n);
    Start(0);
    pfid_tools::FrameResult full = Analyse(grey);
    Start(PFID_DETECT_HALF);
    pfid_tools::FrameResult half = Analyse(grey);
    ASSERT_EQ(full.faces.count, 1u);
    ASSERT_EQ(half.faces.count, 1u);
    const pfid_box &a = full.faces.faces[0].box, &b = half.faces.faces[0].box;
    // Within a few pixels: 5 % of the face's width for the centre, 8 % for the size.
    EXPECT_NEAR(a.x + a.width / 2, b.x + b.width / 2, 0.05 * a.width);
    EXPECT_NEAR(a.y + a.height / 2, b.y + b.height / 2, 0.05 * a.width);
    EXPECT_NEAR(a.width, b.width, 0.08 * a.width);
    // The eyes are measured on the full-size image either way.
    for (const pfid_eye_measure& m : half.parts_result.measure) EXPECT_GE(Ratio(m), 0.15);
    EXPECT_EQ(half.parts_result.eyes_found, 0u);  // no eye search in the fast mode
    EXPECT_EQ(full.parts_result.eyes_found, 3u);
  }
}

// When the first face cascade finds nothing, the second does, and its boxes
// are framed like the first's.
TEST_F(FacesTest, TheSecondCascadeStandsInForTheFirst) {
  Start();
  std::vector<uint8_t> grey = Frame("yaw -25");
  pfid_tools::FrameResult first = Analyse(grey);
  ASSERT_EQ(first.faces.count, 1u);
  // A face cascade no window passes: every stage threshold out of reach.
  std::string& face = kit_.dictionaries()[0];
  face = std::regex_replace(face, std::regex("<stageThreshold>[^<]*</stageThreshold>"),
                            "<stageThreshold>1e9</stageThreshold>");
  ASSERT_EQ(kit_.Restart(), PFID_OK);
  pfid_tools::FrameResult second = Analyse(grey);
  ASSERT_EQ(second.faces.count, 1u);
  const pfid_box &a = first.faces.faces[0].box, &b = second.faces.faces[0].box;
  EXPECT_NEAR(a.x + a.width / 2, b.x + b.width / 2, 0.1 * a.width);
  EXPECT_NEAR(a.y + a.height / 2, b.y + b.height / 2, 0.1 * a.width);
  EXPECT_NEAR(a.width, b.width, 0.15 * a.width);
  EXPECT_EQ(second.parts_result.direction, PFID_DIR_LEFT);
  EXPECT_NEAR(second.parts_result.angle, -25, 5);
}

// A region not wholly inside the image gives a = b = 0.
TEST_F(FacesTest, ARegionOutsideTheImageMeasuresZero) {
  Start();
  std::vector<uint8_t> grey = Frame("open");
  pfid_tools::FrameResult r = Analyse(grey);
  ASSERT_EQ(r.faces.count, 1u);
  pfid_parts_result p = r.parts_result;
  pfid_image img{PFID_IMAGE_GREY, grey.data(), 640, 480, 0};
  const pfid_box kept = p.eye[1];
  for (pfid_box out : {pfid_box{-5, 200, 60, 34}, pfid_box{600, 200, 60, 34}, pfid_box{300, 460, 60, 34},
                       pfid_box{300, 200, 0, 34}, pfid_box{300, 200, 60, -1}}) {
    p.eye[0] = out;
    p.eye[1] = kept;
    ASSERT_EQ(PFID2800030(&kit_.config(), &img, 0, 0, 0, &p), PFID_OK);
    EXPECT_EQ(p.measure[0].a, 0);
    EXPECT_EQ(p.measure[0].b, 0);
    EXPECT_GE(Ratio(p.measure[1]), 0.15);
  }
}

// The image is read in place during a call and never kept: the next calls
// work on another picture after the first is gone.
TEST_F(FacesTest, NoPointerToTheImageIsKept) {
  Start();
  auto first = std::make_unique<std::vector<uint8_t>>(Frame("open"));
  pfid_image img{PFID_IMAGE_GREY, first->data(), 640, 480, 0};
  pfid_face_result faces;
  ASSERT_EQ(PFID2800006(&kit_.config(), &img, 0, &faces), PFID_OK);
  ASSERT_EQ(faces.count, 1u);
  first.reset();
  std::vector<uint8_t> second = Frame("closed");
  img.address = second.data();
  pfid_parts_result parts;
  EXPECT_EQ(PFID2800007(&kit_.config(), &img, &parts), PFID_OK);
  EXPECT_EQ(PFID2800030(&kit_.config(), &img, 0, 0, 0, &parts), PFID_OK);
  EXPECT_LT(Ratio(parts.measure[0]), 0.15);
}

}  // namespace
}  // namespace facekit
