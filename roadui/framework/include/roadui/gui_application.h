// The base of every GUI application (screen): its name, debug level and
// buffer, exited flag, id, drawing surface and font table, and the virtual
// slots the framework calls. An application is created once, entered by
// Reload (exited flag 0), left by Exit (exited flag 1) and dropped events
// while it is not entered ("onXxxEvent. Already exit. Skip").
#pragma once

#include <cstdint>

#include "roadui/gui_event.h"
#include "roadui/gui_types.h"

constexpr int kAppNameSize = 128;
constexpr int kAppDebugSize = 1024;

class CApplicationBase {
 public:
  // Allocates the cleared debug buffer; level -1, exited 1.
  CApplicationBase();
  virtual ~CApplicationBase();
  CApplicationBase(const CApplicationBase&) = delete;
  CApplicationBase& operator=(const CApplicationBase&) = delete;

  virtual int GetId() = 0;
  virtual char* GetName() = 0;
  virtual void Init() = 0;
  virtual void Reset(void* surface, void** fonts) = 0;
  virtual void Exit() = 0;
  virtual void Update() = 0;
  virtual void Reload() = 0;
  virtual void onKeyEvent(KEY_MESSAGE msg) = 0;
  virtual void onTimerEvent(TIMER_MESSAGE msg) = 0;
  virtual void onMouseEvent(MOUSE_MESSAGE msg) = 0;
  virtual void onUserEvent(USER_MESSAGE msg) = 0;

  // "[name] " (when the name is set) and the text on standard output,
  // whatever the level; cut at kAppDebugSize bytes. Each call formats into
  // its own buffer, so threads may log at once.
  void AppDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same when the debug buffer exists and level <= the debug level.
  void AppDebug(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  int DebugLevel() const { return debugLevel; }
  int Exited() const { return exited; }

 protected:
  // The derived constructor's common steps: the level from env_name, the
  // name copied (into a kAppNameSize block), the line "%s, ID:%d, Dbg:%d",
  // exited 1, surface and fonts kept.
  void Construct(int id, const char* appName, const char* envName, SDL_Surface* surface, TTF_Font** fonts);
  // Frees the name (the derived destructor logs "~%s" and leaves first).
  void Destruct();

  char* name = nullptr;
  int32_t debugLevel = -1;
  char* debugBuffer = nullptr;
  int32_t reserved = 0;
  int32_t exited = 1;
  int32_t id = -1;
  SDL_Surface* surface = nullptr;
  TTF_Font** fonts = nullptr;
};
