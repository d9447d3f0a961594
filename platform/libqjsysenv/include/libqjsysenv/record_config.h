// The recording configuration of the model "TZ84": what the controller puts
// into ROADREC_INFO before every start (and the recorder then records with).
// The values live here, and only here; the accessors below read them, picking
// rows by the settings named in each table.
//
// A setting whose value lies outside its table (a corrupted store, a range
// widened later) is logged and read as the setting's default, so no lookup
// ever leaves a table. Channels are 0 (front) to 3 (third rear camera); a
// channel outside 0..3 is logged, answered with channel 0's row and the
// accessor gives 0. Results: 1, or 0 for a refused argument (logged).
//
// ---- The tables ----
//
// Camera sizes, per channel (GetCameraResolution). Every camera of this model
// captures FHD (the rear camera driver supports only 1920-wide cameras), and
// drive and park recordings are encoded at the capture size:
//   channel | capture   | drive encode | park encode
//   0-3     | 1920x1080 | 1920x1080    | 1920x1080
//
// Frame rates, per channel (fps). Standard recording captures and encodes at
// 30 fps; time-lapse captures few frames and plays them at 30 fps:
//   mode  | capture | encoder | time-lapse capture | time-lapse encoder | play | GOP | P frames
//   drive | 30      | 30      | 2                  | 2                  | 30   | 30  | 29
//   park  | 30      | 30      | 1                  | 1                  | 30   | 30  | 29
// One key frame per second of playback (GOP 30: one I and 29 P frames).
//
// Bit rates (bit/s), by setting 0 SYSENV_ID_VIDEO_BITRATE (default 0):
//   level          | drive front | drive rear | park front | park rear
//   0 standard     | 7,000,000   | 5,000,000  | 7,000,000  | 5,000,000
//   1 high         | 10,000,000  | 7,000,000  | 10,000,000 | 7,000,000
//
// File lengths (ms; pre = recorded before the trigger, the file holds
// pre + duration):
//   drive | event pre, event | park pre, park | manual pre, manual | park event pre, park event
//   60000 | 10000, 20000     | 10000, 20000   | 10000, 50000       | 10000, 20000
// (drive: one continuous file; park: a motion event in parking; manual: the
// driver's button). The two reserved words of the record are 0.
//
// File sizes (bytes; GetRecordFixedSize, one file holds every channel, so
// only entry 0 of each array is used, 1-3 are 0): the file's seconds times
// (video bit rate of all channels / 8 + 32000 bytes of sound) plus 15 % for
// the data stream, index and the encoder's peaks, rounded up to 64 KiB. The
// video bit rate is front + (channels - 1) x rear of the kind's mode (drive
// files, events and manual files: drive rates; park and park-event files:
// park rates). A picture (fixedJpeg) is 512 KiB.
//
// Time-lapse files (GetDriveTimelapseDurationValue, ...Park...): a file
// plays as long as a drive file (60 s), so it covers drive length x play
// rate / time-lapse capture rate of channel 0: 900 s in drive, 1800 s in park.
//
// Card shares (percent of the card per kind; GetMemorySpaceAssignRatio), by
// setting 109 SYSENV_ID_MEMORY_ASSIGN (default 0):
//   split          | drive | park | event | park event | parking kinds enabled
//   0 balanced     | 60    | 10   | 20    | 10         | yes
//   1 driving      | 70    | 5    | 20    | 5          | yes
//   2 parking      | 40    | 25   | 15    | 20         | yes
//   3 no parking   | 75    | 0    | 25    | 0          | no (GetParkModeValue 2)
// Every split also keeps 10 manual files (count, no share), 100 snapshots
// (user JPEG on) and no event pictures. Entry 0 is the first card's; entry 1
// (the second card) is the same split when bit 1 of the status (card 2
// present) is set, else all 0.
//
// Parking (GetParkModeValue): 0 motion, 1 time-lapse (setting 40
// SYSENV_ID_PARK_TYPE), 2 no parking recording (memory split 3).
//
// Motion detection in parking (GetMotionThresoldValue), by setting 38 front
// and 39 rear sensitivity (default 2): level -> {threshold, second parameter}
//   0 off {0, 0} | 1 low {10, 10} | 2 middle {6, 10} | 3 high {3, 10}
// The threshold is the motion level a channel must reach. The rear level
// applies to all three rear slots; rearMotionEnable is 1 when it is not 0.
//
// Live picture (480 x 320 screen; rectangles {startx, starty, width, height,
// enable, flip, top, lr, zoom}). F is the whole screen, S the small picture
// (240 x 160) in the corner of setting 95 SYSENV_ID_PIP_POSITION: 0 top
// right {240, 0}, 1 top left {0, 0}, 2 bottom right {240, 160}, 3 bottom
// left {0, 160}. "top" orders the pictures (higher on top); a picture not
// shown is all 0, one listed "off" has enable 0. Layouts (setting 97
// SYSENV_ID_PIP_TYPE, 0-13; GetPIPTypeValue gives 2 without a rear camera),
// front; first, second, third rear, by the number of pictures:
//   layout         | 2 pictures | 3 pictures       | 4 pictures
//   0, 4, 9, 12    | F1; S2     | F1; S2; -        | F1; S2; -; -
//   1, 5, 6        | S2; F1     | S2; F1; -        | S2; F1; -; -
//   2              | F2; F1     | F3; F1; F2       | F4; F1; F3; F2
//   3              | F1; F2     | F1; F3; F2 off   | F1; F4; F2 off; F3 off
//   7              | F1; F2     | F1; F2; F3       | F1; F2; F4; F3 off
//   8, 11, 13      | S1; F2     | S1; F2; -        | S1; F2; -; -
//   10             | F1; F3     | F1; F3; F2       | F1; F3; F2; F4
// Front zoom is setting 104, rear zoom 105, rear flip 106 (all rear
// pictures). Without a rear camera (GetPipDefaultPositionValue) the front is
// F1 and every rear S2 at the top right, without zoom or flip. Live view only
// (GetPipLiveOnlyPositionValue(channel)): the front is F1; channel 0 shows no
// rear, channel c (1-3) shows rear c - 1 as F2 on top.
//
// Image settings per channel (GetSensorSettingValue, four bytes):
//   0 wide dynamic range (front: setting 34 SYSENV_ID_FRONT_HDR; rear 0),
//   1 flip (rear: setting 106; front 0), 2 zoom (setting 104 front, 105
//   rear), 3 night vision (setting 20 SYSENV_ID_NIGHT_VISION).
#pragma once

#include <cstdint>

#include "common/records_roadrec.h"

// The file lengths of the record (ms), in the record's order (offsets
// 376-419 of ROADREC_INFO).
struct SYSENV_RECORD_DURATION {
  int32_t driveDuration;
  int32_t reserved1;  // always 0
  int32_t eventPreDuration;
  int32_t eventDuration;
  int32_t reserved2;  // always 0
  int32_t parkPreDuration;
  int32_t parkDuration;
  int32_t userPreDuration;
  int32_t userDuration;
  int32_t parkEventPreDuration;
  int32_t parkEventDuration;
};
static_assert(sizeof(SYSENV_RECORD_DURATION) == 44, "eleven words, as in the record");

inline constexpr int kSysenvPipTypeCount = 14;
inline constexpr int kSysenvPipPositionCount = 4;
inline constexpr int kSysenvPipScreenWidth = 480;
inline constexpr int kSysenvPipScreenHeight = 320;

// ---- One setting each ----
int GetDriveTypeValue();          // 0 normal, 1 time-lapse (setting 42)
int GetParkTypeValue();           // 0 motion, 1 time-lapse (setting 40)
int GetParkModeValue();           // 0 motion, 1 time-lapse, 2 no parking recording
int GetParkRearCameraUseValue();  // 0 rear cameras off in parking, 1 on (setting 6)
// Security LED: 0 off, 1 on (setting 92; one setting serves drive, 0, and park, 1).
int GetSecurityLedValue(int parking);
int GetGpsSpeedTypeValue();       // 0 km/h, 1 mph (setting 126)
int GetFrontWDRValue();           // front wide dynamic range 0/1 (setting 34)
// The live layout for that many connected rear cameras: the stored layout
// 0-13, or 2 (the front alone) without a rear camera.
int GetPIPTypeValue(int rearNum);
int GetPIPPosValue();  // corner of the small picture 0-3 (setting 95)

// ---- Per channel ----
int GetCameraResolution(int channel, int* captureWidth, int* captureHeight, int* driveWidth, int* driveHeight,
                        int* parkWidth, int* parkHeight);
// Capture and encoder rate are the phone's frame rate of driving (setting 43,
// GetNetDriveFPSValue) or parking (44); the time-lapse rates are fixed.
int GetDriveFPSValue(int channel, int* capture, int* encoder, int* timelapseCapture, int* timelapseEncoder);
int GetParkFPSValue(int channel, int* capture, int* encoder, int* timelapseCapture, int* timelapseEncoder);
// The play rate of a time-lapse file (fps); channel 0's rate for a bad channel.
int GetDriveTimelapsePlayFPSValue(int channel);
int GetParkTimelapsePlayFPSValue(int channel);
int GetDriveTimelapseGOP_P_Value(int channel, int* gop, int* pCount);
int GetParkTimelapseGOP_P_Value(int channel, int* gop, int* pCount);
// Four bytes: wide dynamic range, flip, zoom, night vision.
int GetSensorSettingValue(int channel, uint8_t out[4]);

// ---- Records ----
// The four bit rates of the bit-rate level.
int GetRecordVideoBitrateValue(ROADREC_BITRATE* out);
// The file sizes for channels cameras (1-4; outside is logged and clamped)
// of size type type (0; another is logged and read as 0), and the file
// lengths. Either output may be null.
int GetRecordFixedSize(int type, int channels, ROADREC_FIXEDSIZE* sizes, SYSENV_RECORD_DURATION* durations);
// Real seconds one time-lapse file covers, from the drive file length of
// durations (the table's when null).
int GetDriveTimelapseDurationValue(const SYSENV_RECORD_DURATION* durations);
int GetParkTimelapseDurationValue(const SYSENV_RECORD_DURATION* durations);
// The two card entries of the memory split; status: sdStatusBits of the
// controller (bit 1: card 2 present).
int GetMemorySpaceAssignRatio(int status, SD_RATIO ratio[2]);
// The motion block of ROADREC_INFO (all 40 bytes, reserved bytes 0).
int GetMotionThresoldValue(ROADREC_MOTION* out);
// Live rectangles: with rearNum rear cameras (0-3; outside clamped, logged),
// without one, and for live view of one channel.
int GetPipPositionValue(int rearNum, PIP_RECT* front, PIP_RECT rear[kRearSlots]);
int GetPipDefaultPositionValue(int rearNum, PIP_RECT* front, PIP_RECT rear[kRearSlots]);
int GetPipLiveOnlyPositionValue(int channel, PIP_RECT* front, PIP_RECT rear[kRearSlots]);
