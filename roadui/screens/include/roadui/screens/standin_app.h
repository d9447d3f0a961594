// What every screen not built yet does in its place: its constructor line,
// the guard of its event operations, and on entering a full-screen frame of
// its own background picture with its name and how it was entered, so that
// a person and a test can see which screen is active. A press draws a dot
// where it landed. The screens' own classes replace the bodies.
#pragma once

#include "roadui/gui_application.h"

class CWindowBase;

class CStandInApp : public CApplicationBase {
 public:
  // image: the picture table's id of the background.
  CStandInApp(int id, const char* name, const char* envName, int image, SDL_Surface* surface, TTF_Font** fonts);
  ~CStandInApp() override;

  int GetId() override { return id; }
  char* GetName() override { return name; }
  void Init() override;
  void Reset(void* surface, void** fonts) override;
  void Exit() override;
  void Update() override;
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE msg) override;
  void onTimerEvent(TIMER_MESSAGE msg) override;
  void onMouseEvent(MOUSE_MESSAGE msg) override;
  void onUserEvent(USER_MESSAGE msg) override;

  int BackgroundImage() const { return image; }

 protected:
  // Enters the screen: exited 0, the window rebuilt and the frame shown
  // with how as its second line ("Reload()", "DisplayOn(0)", ...).
  void Show(const char* how);

 private:
  void Leave();

  int image;
  CWindowBase* window = nullptr;
};
