// The stand-in screens as a person sees them, on a fresh board root with the
// dummy driver and the generated pictures: GuiAppInit, the notification
// stand-in entered with a load type, then the settings stand-in; the frame
// in the frame-buffer file shows the settings' own picture and its name
// (shots/gui_apps_frame.png through `boardsim fbshot`). A press draws a dot.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "display_testkit.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadui/gui_app.h"
#include "roadui/gui_display.h"
#include "roadui/gui_image.h"
#include "roadui/gui_log.h"
#include "roadui/gui_resource.h"
#include "roadui/gui_surface.h"
#include "roadui/screens/notification.h"
#include "roadui/screens/setting.h"
#include "sim/frame_shot.h"
#include "test_support.h"

namespace {

// How many opaque pixels of the picture differ from the frame in the band
// of rows [y0, y1), which the stand-in's text does not reach.
int Mismatches(const std::vector<uint32_t>& frame, int image, int y0, int y1) {
  SDL_Surface* picture = nullptr;
  GuiLoadImage(&picture, GetGuiImgPathByIndex(image));
  if (!picture) return -1;
  int bad = 0;
  for (int y = y0; y < y1 && y < picture->h; ++y)
    for (int x = 0; x < picture->w && x < 800; ++x) {
      uint32_t p = guitest::PixelAt(picture, x, y);
      if (p >> 24 == 0xFF) bad += (frame[y * 800 + x] & 0xFFFFFF) != (p & 0xFFFFFF);
    }
  GuiFreeSurface(picture);
  return bad;
}

// White text pixels in the band of rows.
int WhiteIn(const std::vector<uint32_t>& frame, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < 800; ++x) n += (frame[y * 800 + x] & 0xFFFFFF) == 0xFFFFFF;
  return n;
}

TEST(GuiAppsAccept, Frame) {
  guitest::DisplayBoard board;
  setenv("BB_DEBUG_GUI", "0", 1);
  GuiDebugInit();
  ASSERT_EQ(SDLInit(), 1);

  CaptureStdout out;
  GuiAppInit();
  SetAppIDParam(0, 1, 0);
  std::vector<uint32_t> notice = board.FramePixels();
  SetAppID(6);
  std::vector<uint32_t> frame = board.FramePixels();
  std::string text = out.Take();
  EXPECT_EQ(guitest::MissingInOrder(guitest::Lines(text), {"Active App ID Changed. -1 -> 0. loadType:1, param:0",
                                                            "[Notification App] stand-in Notification App Reload",
                                                            "Active App ID Changed. 0 -> 6",
                                                            "[Notification App] stand-in Notification App Exit",
                                                            "[Setting App] stand-in Setting App Reload"}),
            "")
      << text;
  ASSERT_EQ(frame.size(), 800u * 480u);
  EXPECT_EQ(GetAppID(), 6);
  EXPECT_EQ(notificationApp->Exited(), 1);
  EXPECT_EQ(settingApp->Exited(), 0);

  // Each frame is its screen's own picture away from the text, not the other's.
  EXPECT_EQ(Mismatches(notice, kNotificationPicture, 0, 100), 0);
  EXPECT_EQ(Mismatches(frame, kSettingPicture, 0, 100), 0);
  EXPECT_EQ(Mismatches(frame, kSettingPicture, 380, 480), 0);
  EXPECT_GT(Mismatches(frame, kNotificationPicture, 0, 480), 1000);
  // The name above the middle, how it was entered below.
  EXPECT_GT(WhiteIn(frame, 130, 190), 200);
  EXPECT_GT(WhiteIn(frame, 300, 360), 200);

  std::string shot = guitest::ShotPath("gui_apps_frame.png");
  ASSERT_EQ(WaitChild(Spawn(std::string(BB_BIN_DIR) + "/boardsim", {"fbshot", "--root", board.root(), shot}, "")), 0);
  sim::RgbImage png;
  std::string error;
  ASSERT_EQ(sim::ReadPng(shot, &png, &error), 1) << error;
  ASSERT_EQ(png.width, 800);
  ASSERT_EQ(png.height, 480);
  EXPECT_EQ(png.At(5, 5), frame[5 * 800 + 5] & 0xFFFFFF);

  // A press leaves a yellow dot where it landed; a release draws nothing.
  CaptureStdout touch;
  appList[6]->onMouseEvent(MOUSE_MESSAGE{211, 600, 420, 0, {}});
  appList[6]->onMouseEvent(MOUSE_MESSAGE{212, 100, 420, 80, {}});
  appList[0]->onMouseEvent(MOUSE_MESSAGE{211, 300, 420, 0, {}});
  std::string touched = touch.Take();
  std::vector<uint32_t> dotted = board.FramePixels();
  EXPECT_EQ(dotted[420 * 800 + 600] & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(dotted[420 * 800 + 100], frame[420 * 800 + 100]);
  EXPECT_EQ(dotted[420 * 800 + 300], frame[420 * 800 + 300]);
  EXPECT_EQ(guitest::MissingInOrder(guitest::Lines(touched), {"stand-in Setting App mouse 211 (600, 420)",
                                                               "stand-in Setting App mouse 212 (100, 420)",
                                                               "[Notification App] onMouseEvent. Already exit. Skip"}),
            "")
      << touched;

  GuiAppDestroy();
  SDLDestroy();
}

}  // namespace
