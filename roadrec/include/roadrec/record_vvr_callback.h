// The pipeline's callbacks and the small control paths that feed the
// recorder data (roadrec_vvr_callback, src/record_osd.cpp,
// src/record_vvr_callback.cpp, src/record_vvr_data.cpp,
// src/record_vvr_card.cpp): the overlay line and its drawing, the per-tick
// data sample, the ADAS switch, the audio dump and the card check.
//
// The callbacks run on the recorder library's threads. They read the
// recorder's own copies of the records (RecordInfoNow, RecordCopyUserData),
// the temperature flag (an atomic) and the dump path (under its own small
// lock); they take no lock of the record thread. What they report upward goes
// through RecordVvrCallbacks. The calls the other layers make are declared in
// record_seams.h.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "libpvxblackbox/libpvxblackbox.h"

// ---- Overlay text (record_osd.cpp) ----
// The overlay line or, on channel 0 with the GPS test overlay on, the
// seven-line GPS report, drawn into an NV21 frame. 0.
int RECORD_OSD_DrawDateTime(unsigned char* frame, int value, int channel, int unused, int width, int height,
                            int tempFlag, int offReason);
// The image-tuning text at (10, height - 40), with " %d'C" when tempFlag > 0.
int RECORD_OSD_DrawISPDebug(unsigned char* frame, const char* text, int width, int height, int tempFlag);
// A free text at (x, y) on a dark box.
int RECORD_OSD_DrawCustom(unsigned char* frame, const char* text, int x, int y, int width, int height);
// The x that centres a line of length characters (8 pixels each) in a frame
// of width; 0 when the line is wider than the frame.
uint32_t RECORD_OSD_CenterX(int width, int length);

// ---- Per-tick data (record_vvr_data.cpp) ----
// The 72-byte sample of one user-data record (the record read from its
// packed offsets); logged at level 4.
void RECORD_VVR_User_To_FSH(const UserDataRecord* record, UserDataSample* sample);

// ---- Callback state (record_vvr_callback.cpp) ----
// The temperature-overlay flag set by RECORD_VVR_TextOverlay_TempOn.
int RECORD_VVR_TempOn(void);
// The audio-dump path ("" when no dump runs), copied under its lock.
void RECORD_VVR_AudioDumpPath(char out[64]);
constexpr int kVvrAudioDumpPath = 64;
// The front channel's raw analysis width the lane centre is scaled from.
constexpr int kVvrFrontRawWidth = 800;
constexpr const char kVvrAdasWeights[] = "/mnt/blackbox/adas/weight.dat";
// The card-status words of the two card slots.
constexpr const char kVvrCardStatus0[] = "/sys/devices/platform/soc/sdc0/sunxi_identify_sd_status";
constexpr const char kVvrCardStatus1[] = "/sys/devices/platform/soc/sdc1/sunxi_identify_sd_status";
constexpr uint32_t kVvrCardStatusError = 130;

// The streaming mailbox's status post (RecordNetPost).
int RECORD_VVR_NetPost(int status);
// Hooks of configurations without callers here: the external ADAS and
// driver-monitoring hooks return at once; the others pass the call up.
int RECORD_VVR_ExtAdasCallback(void);
int RECORD_VVR_ExtAdasSetConfig(void);
int RECORD_VVR_ExtDsmCallback(void);
int RECORD_VVR_StartDiskManager(void);
int RECORD_VVR_StopDiskManager(void);
int RECORD_VVR_Error_report(int type);
int RECORD_VVR_SetMDScaleType(int type);
