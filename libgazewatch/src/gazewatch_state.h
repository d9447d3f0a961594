// The "dsmfilter" plug-in's instance and its process-wide state: the kit's
// configuration and dictionaries, the face-less frame count and the eye-state
// history. One plug-in runs per process; a second one is refused at start.
#pragma once

#include <stdint.h>

#include <mutex>

#include "doruvizizi/doruvizizi.h"
#include "eye_queue.h"
#include "libgazewatch/dsm_result.h"
#include "libpfid/pfid.h"
#include "libpvxcore/libpvxcore.h"

#define GW_MODULE "gazewatch"
// Levels: 0 faults, 1 life cycle, 2 the eye-state queue.
#define GW_TRACE(level, ...) JNX_Trace(GW_MODULE, level, GW_MODULE, __func__, __VA_ARGS__)

struct GazeInstance {
  pvx_plugin_base base;
#if UINTPTR_MAX == 0xffffffffu
  // The board framework's base is 124 bytes on 32 bits; ours ends at 56.
  uint32_t board_base_rest[17];
#endif
  void* callback_user;
  DsmDataCallback callback;
  uint32_t width;
  uint32_t height;
  uint32_t pixel_format;  // always 0: the property is read, not used
  uint32_t detect_mode;
  uint32_t min_face_width;
};

// Dictionary files in the order of the kit's table.
struct GazeDictFile {
  const char* path;
  uint32_t kind;
};
inline constexpr GazeDictFile kGazeDictFiles[] = {
    {"/mnt/mmc/dms/PFID_dict_detect_dms.bin", 1},
    {"/mnt/mmc/dms/PFID_dict_parts_dms.bin", 2},
    {"/mnt/mmc/dms/PFID_dict_gaze_dms.bin", 5},
    {"/mnt/mmc/dms/PFID_dict_feature_dms.bin", 3},
};
inline constexpr uint32_t kGazeDictCount = 4;

// Process-wide.
struct GazeProcess {
  ::pfid_config pfid_config{};
  pfid_dict* dicts = nullptr;  // the table, kGazeDictCount entries
  uint32_t detect_error_cnt = 0;
  uint32_t detect_det_tracking_success_cnt = 0;
  EyeQueue queue;
  std::mutex lock;             // the kit's detection and re-initialisation
  GazeInstance* owner = nullptr;  // the started instance
};
GazeProcess& Gaze();

// Frames without a face (net) after which the kit starts again.
inline constexpr uint32_t kGazeReinitAfter = 89;

int pvx_eyeguard_init(void* instance);
int pvx_eyeguard_setformat(void* instance, const pvx_structure* properties);
int pvx_eyeguard_start(void* instance);
int pvx_eyeguard_stop(void* instance);
int pvx_eyeguard_finalize(void* instance);
int pvx_eyeguard_chain(void* instance, pvx_buffer* buffer);
uint32_t pvx_eyeguard_get_size(void);
int pvx_eyeguard_changestate(void* instance, int state);
int pvx_pfid_reinit(void* instance, int newWorkBuffer);
int eyeguard_buf_sync(void* instance, pvx_buffer* buffer);
// Reads a board file whole into a JNX_Malloc block: *data and *size, or null
// and 0 (a missing or empty file, a failed read or no memory).
void eyeguard_file2data(const char* path, void** data, uint32_t* size);
// Frees the dictionaries and their table.
void pfid_dicInfo_Relese(void);
