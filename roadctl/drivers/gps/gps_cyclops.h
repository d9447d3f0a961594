// The GPS driver's speed-camera warnings: for every RMC the camera engine is
// asked for the camera ahead, and the answer becomes voice prompts and the
// state machine's SHOW, UPDATE and DISAPPEAR posts. Runs in the receiver
// thread; the settings are written from the state machine's thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "libcyclops/libcyclops.h"
#include "roadctl/posts/post_records.h"

// Size of the camera database's version text.
constexpr int kCyclopsVersionSize = 12;
// The database the engine is initialised with.
constexpr char kCyclopsDbPath[] = "/mnt/userdata/speedcam_e.bin";

// The engine's three calls; tests put a scripted engine in place of the
// library's.
struct CyclopsEngine {
  int (*init)(const char* path, const char* workdir, CyclopsDbInfo* info);
  int (*check)(const CyclopsQuery* query, CyclopsResult* result);
  int (*release)();
};

// Plays one prompt of the controller's table at a volume (the controller's
// AppPlayWavVolume).
using CyclopsPlayFn = int (*)(int id, int volume, int priority);

// Warning units of the database's country.
enum CyclopsUnit { CYCLOPS_UNIT_METRES = 0, CYCLOPS_UNIT_FEET = 1, CYCLOPS_UNIT_YARDS = 2 };

class CyclopsAlerts {
 public:
  // Null: the library's engine.
  void SetEngine(const CyclopsEngine* e) { engine = e; }
  void SetPlayer(CyclopsPlayFn fn) { play = fn; }

  // Loads the database when its file exists; clears the warning state and
  // the settings first. Another loader's database is released first: the
  // engine keeps one per process.
  void DBInit();
  void DBRelease();
  int Inited() const { return inited.load(); }
  // The version text (kCyclopsVersionSize bytes, zeros when not loaded).
  void Version(char* out) const;
  int Unit() const { return unit; }

  void SetSetting(int run, int distance, int volume, int speed);
  int Run() const { return run.load(); }
  int Volume() const { return volume.load(); }
  // Logs the engine's enable flag as it is set.
  void LogEnable(int flag) const;

  // Ends the warning (DISAPPEAR when one was given) and clears the state.
  void Reset();
  // One RMC: the stored fix, and whether it came with a fix.
  void ReadGps(const GPS_GPRMC& fix, int withFix);

  // Base prompts 0 on, 1 pass, 2 update.
  int PlayWav(int id);
  // Type prompts (3 far, 4 spare, 5 near) and limit prompts (6-18 for
  // 10-130 km/h) of a camera type.
  int PlayWav(int type, int id);

  // The warning state, for the tests.
  int Stage() const { return stage; }
  int Shown() const { return shown; }
  int NoFixCount() const { return noFix; }
  int LastType() const { return lastType; }
  const CyclopsQuery& LastQuery() const { return query; }

 private:
  const CyclopsEngine& Engine() const;
  void Show(const SPEEDCAM_INFO& info);
  void Disappear();
  void Passed();
  // The limit prompt of types 0, 3 and 6; false for the types that post
  // only from the next sentence.
  bool LimitStep(int type, int limit);

  const CyclopsEngine* engine = nullptr;
  CyclopsPlayFn play = nullptr;
  std::atomic<int32_t> inited{0};
  char version[kCyclopsVersionSize] = {};
  int32_t speedUnit = 0;
  int32_t unit = CYCLOPS_UNIT_METRES;
  std::atomic<int32_t> run{0};
  std::atomic<int32_t> distance{0};
  std::atomic<int32_t> volume{0};
  std::atomic<int32_t> speed{0};
  int32_t stage = 0;  // 0 none, 1 far warning given, 2 near warning given
  int32_t shown = 0;  // a SHOW is outstanding
  int32_t noFix = 0;  // RMC sentences without a fix in a row, at most 10
  int32_t lastType = 7;  // 7: none
  CyclopsQuery query{};
};
