// Records of the recorder's command protocol: the record information block
// that travels with every recording command and report, and the GUI's
// file-removal request.
#pragma once

#include <cstdint>

#include "common/event_status.h"
#include "common/record_layout.h"
#include "common/wire_tm.h"

// Sizes of the first memory card.
struct SD_INFO {
  // The units differ: the totals are in MB but the cluster size is in KB, so convert before
  // combining them.
  int32_t totalMB;
  int32_t clusterKB;
  int32_t freeMB;
};
BB_SIZE(SD_INFO, 12);
BB_AT(SD_INFO, totalMB, 0);
BB_AT(SD_INFO, clusterKB, 4);
BB_AT(SD_INFO, freeMB, 8);

// Shares of one card per recording kind.
struct SD_RATIO {
  int32_t ratioDrive;
  int32_t ratioPark;
  int32_t ratioEvent;
  int32_t ratioManual;
  int32_t numManual;
  int32_t numEventJpeg;
  int32_t numUserJpeg;
  int32_t ratioParkEvent;
  // The flags run in another order than the numbers above: evtEnable stands before parkEnable,
  // while ratioPark stands before ratioEvent. Pair them by name, not by position.
  uint8_t infEnable;
  uint8_t evtEnable;
  uint8_t parkEnable;
  uint8_t userEnable;
  uint8_t ejpegEnable;
  uint8_t ujpegEnable;
  uint8_t parkEvtEnable;
  // Fills the eighth byte after seven flags, which makes the record 40 bytes and gives the
  // two-card array in ROADREC_INFO a stride of 40.
  uint8_t reserved39;
};
BB_SIZE(SD_RATIO, 40);
BB_AT(SD_RATIO, ratioDrive, 0);
BB_AT(SD_RATIO, ratioPark, 4);
BB_AT(SD_RATIO, ratioEvent, 8);
BB_AT(SD_RATIO, ratioManual, 12);
BB_AT(SD_RATIO, numManual, 16);
BB_AT(SD_RATIO, numEventJpeg, 20);
BB_AT(SD_RATIO, numUserJpeg, 24);
BB_AT(SD_RATIO, ratioParkEvent, 28);
BB_AT(SD_RATIO, infEnable, 32);
BB_AT(SD_RATIO, evtEnable, 33);
BB_AT(SD_RATIO, parkEnable, 34);
BB_AT(SD_RATIO, userEnable, 35);
BB_AT(SD_RATIO, ejpegEnable, 36);
BB_AT(SD_RATIO, ujpegEnable, 37);
BB_AT(SD_RATIO, parkEvtEnable, 38);

// One display rectangle of the picture-in-picture layout.
struct PIP_RECT {
  int32_t startx;
  int32_t starty;
  int32_t width;
  int32_t height;
  int32_t enable;
  int32_t flip;
  int32_t top;
  int32_t lr;
  int32_t zoom;
};
BB_SIZE(PIP_RECT, 36);
BB_AT(PIP_RECT, startx, 0);
BB_AT(PIP_RECT, starty, 4);
BB_AT(PIP_RECT, width, 8);
BB_AT(PIP_RECT, height, 12);
BB_AT(PIP_RECT, enable, 16);
BB_AT(PIP_RECT, flip, 20);
BB_AT(PIP_RECT, top, 24);
BB_AT(PIP_RECT, lr, 28);
BB_AT(PIP_RECT, zoom, 32);

// Sizes the per-channel arrays below, where index 0 is the front camera. Changing it resizes many
// wire fields at once, and the offset checks then fail.
constexpr int kRecordChannels = 4;  // front and three rear
// Arrays of this size hold no front entry, so a channel number must not be used on them as an
// index.
constexpr int kRearSlots = 3;

// Time-lapse set-up; arrays are per channel (0 front, 1-3 rear).
struct ROADREC_TIMELAPSE {
  uint8_t timelapseDrive;  // 0 normal, 1 time-lapse
  uint8_t timelapsePark;   // 0 motion, 1 time-lapse
  uint8_t timelapseDriveCapFPS[kRecordChannels];
  uint8_t timelapseParkCapFPS[kRecordChannels];
  uint8_t timelapseDriveEncFPS[kRecordChannels];
  uint8_t timelapseParkEncFPS[kRecordChannels];
  uint8_t timelapseDrivePlayFPS[kRecordChannels];
  uint8_t timelapseParkPlayFPS[kRecordChannels];
  uint8_t timelapseDriveGOP[kRecordChannels];
  uint8_t timelapseParkGOP[kRecordChannels];
  uint8_t timelapseDrivePCnt[kRecordChannels];
  uint8_t timelapseParkPCnt[kRecordChannels];
  // The two switches and ten arrays of four take 42 bytes; these two bring the durations to a
  // multiple of 4, at 44.
  uint8_t reserved[2];
  // Whole seconds, unlike driveDuration in ROADREC_INFO, which is in milliseconds: one minute is
  // 60 here and 60000 there.
  int32_t timelapseDriveDuration;  // s
  int32_t timelapseParkDuration;   // s
};

// Motion detection set-up, with the front camera apart from the rear slots. Each half starts with
// its byte-sized switches, filled up to four bytes, so that the integer parameters behind them are
// aligned.
struct ROADREC_MOTION {
  uint8_t frontMotionSense;  // 0 off
  uint8_t reserved[3];
  int32_t frontMotionParam[2];
  uint8_t rearMotionEnable;
  uint8_t rearMotionSense[kRearSlots];
  // The slot comes first, then the parameter. Slot 2, parameter 1 lies at 16 + 2 x 8 + 4 = 36 in
  // this block, which is byte 144 of ROADREC_INFO.
  int32_t rearMotionParam[kRearSlots][2];
};

// Holds one rear value per mode rather than one per rear channel, unlike the frame rates and
// resolutions below.
struct ROADREC_BITRATE {  // bit/s
  int32_t driveFrontBitrate;
  int32_t driveRearBitrate;
  int32_t parkFrontBitrate;
  int32_t parkRearBitrate;
};

// Capture and encoder rates for drive and park mode. Each rate is one byte, so it can't exceed
// 255, and the four arrays of four leave no gap.
struct ROADREC_FPS {  // per channel
  uint8_t driveCapFPS[kRecordChannels];
  uint8_t parkCapFPS[kRecordChannels];
  uint8_t driveEncFPS[kRecordChannels];
  uint8_t parkEncFPS[kRecordChannels];
};

// Widths and heights are in separate arrays, so a channel's size is read with the same index from
// both. The height of the park encoding for channel 2 lies at 184 + 5 x 16 + 2 x 4 = 272 in
// ROADREC_INFO.
struct ROADREC_RESOLUTION {  // per channel
  int32_t captureWidth[kRecordChannels];
  int32_t captureHeight[kRecordChannels];
  int32_t driveEncWidth[kRecordChannels];
  int32_t driveEncHeight[kRecordChannels];
  int32_t parkEncWidth[kRecordChannels];
  int32_t parkEncHeight[kRecordChannels];
};

// One array per recording kind, each indexed by channel. The kinds stand in the order drive,
// event, park, user, picture, park event, which differs from the order in SD_RATIO, so no index
// can be shared between the two.
struct ROADREC_FIXEDSIZE {  // per channel, file sizes
  int32_t fixedDrv[kRecordChannels];
  int32_t fixedEvt[kRecordChannels];
  int32_t fixedPark[kRecordChannels];
  int32_t fixedUser[kRecordChannels];
  int32_t fixedJpeg[kRecordChannels];
  int32_t fixedParkEvt[kRecordChannels];
};

// Layout choice and one rectangle per camera, with the front rectangle outside the rear array.
// rear[2] starts at 560 + 2 x 36 = 632 in ROADREC_INFO and ends at 668, where adasParam begins.
struct ROADREC_PIP {
  uint8_t pipType;
  uint8_t pipPosition;
  uint8_t reserved[2];
  PIP_RECT front;
  PIP_RECT rear[kRearSlots];
};

// Each debug flag is one byte followed by three reserved ones, so the integers after ldwsDebug
// stay aligned and the block ends on a multiple of 4, at 36.
struct ROADREC_ADAS_PARAM {  // lane-departure and stop-and-go set-up
  int32_t ldwsLeftAngle;
  int32_t ldwsRightAngle;
  int32_t heightOffset_init;
  int32_t vertex_box_vgap;
  int32_t vertex_box_hgap;
  uint8_t ldwsDebug;
  uint8_t reserved21[3];
  int32_t bonnetY;
  int32_t centerX;
  uint8_t stopngoDebug;
  uint8_t reserved33[3];
};

// The record information block, 772 bytes. Every gap is a named reserved
// field, so a zero-filled record is zero in every gap on the wire.
struct ROADREC_INFO {
  char version[12];
  int32_t recordMode;    // 0 drive, 1 park
  int32_t realParkMode;
  // Clearing the record gives 0, which is not the same as no report; -1 has to be stored
  // explicitly.
  int32_t recordStatus;  // 1 recording, -1 no report from the recorder yet
  int32_t eventStatus;   // EVENT_STATUS
  int32_t snapshotStatus;
  uint8_t fixedSizeType;
  uint8_t reserved33[3];
  // The count and the three connection flags fill 36 to 39, then the three indexes and one
  // reserved byte fill 40 to 43, so that rearResolution starts aligned at 44.
  uint8_t rearNum;
  uint8_t rearConnect[kRearSlots];
  uint8_t rearIndex[kRearSlots];
  uint8_t reserved43;
  int32_t rearResolution[kRearSlots];
  ROADREC_TIMELAPSE timelapse;
  ROADREC_MOTION motion;
  uint8_t memoryManage;
  uint8_t reserved149[3];
  ROADREC_BITRATE bitrate;
  ROADREC_FPS fps;
  ROADREC_RESOLUTION resolution;
  ROADREC_FIXEDSIZE fixedSize;
  int32_t driveDuration;  // ms
  int32_t reserved380;
  int32_t eventPreDuration;
  int32_t eventDuration;
  int32_t reserved392;
  int32_t parkPreDuration;
  int32_t parkDuration;
  int32_t userPreDuration;
  int32_t userDuration;
  int32_t parkEventPreDuration;
  int32_t parkEventDuration;
  int32_t userDataRate;
  uint8_t userDataEnable;
  uint8_t speedUnit;  // 0 km/h, otherwise mph
  uint8_t fixedEnable;
  uint8_t reserved427;
  // One entry per card: the first at 428, the second at 468, ending at 508.
  SD_RATIO sdRatio[2];
  uint8_t reserved508[8];
  uint8_t tempOn;
  uint8_t adas;
  uint8_t offReason;
  uint8_t reserved519;
  ROADREC_PIP pip;
  ROADREC_ADAS_PARAM adasParam;
  uint8_t micVolume;
  uint8_t micMute;
  uint8_t reserved706[2];
  // Covers the first card only, although sdRatio above has entries for two.
  SD_INFO sdInfo;
  uint8_t returnMute;
  uint8_t nightVision;
  uint8_t parkIR;
  uint8_t frontWDR;
  uint8_t gpsTest;
  uint8_t reserved725[3];
  // Takes the last 44 bytes, 728 to 771. A native struct tm would not do here, because its size
  // depends on the platform: on 64-bit Linux with glibc it is 56 bytes.
  WIRE_TM rtcTm;
};

// The blocks are checked on their own before the whole record, so a changed block is reported by
// its name and not only through the shifted offsets behind it.
BB_SIZE(ROADREC_TIMELAPSE, 52);
BB_SIZE(ROADREC_MOTION, 40);
BB_SIZE(ROADREC_BITRATE, 16);
BB_SIZE(ROADREC_FPS, 16);
BB_SIZE(ROADREC_RESOLUTION, 96);
BB_SIZE(ROADREC_FIXEDSIZE, 96);
BB_SIZE(ROADREC_PIP, 148);
BB_SIZE(ROADREC_ADAS_PARAM, 36);
BB_SIZE(ROADREC_INFO, 772);
BB_AT(ROADREC_INFO, version, 0);
BB_AT(ROADREC_INFO, recordMode, 12);
BB_AT(ROADREC_INFO, realParkMode, 16);
BB_AT(ROADREC_INFO, recordStatus, 20);
BB_AT(ROADREC_INFO, eventStatus, 24);
BB_AT(ROADREC_INFO, snapshotStatus, 28);
BB_AT(ROADREC_INFO, fixedSizeType, 32);
BB_AT(ROADREC_INFO, rearNum, 36);
BB_AT(ROADREC_INFO, rearConnect, 37);
BB_AT(ROADREC_INFO, rearIndex, 40);
BB_AT(ROADREC_INFO, rearResolution, 44);
// Offsets here count from the start of ROADREC_INFO, not of the block: timelapse begins at 56, so
// its timelapseDriveDuration, at 44 in the block, is expected at 100.
BB_AT(ROADREC_INFO, timelapse.timelapseDrive, 56);
BB_AT(ROADREC_INFO, timelapse.timelapsePark, 57);
BB_AT(ROADREC_INFO, timelapse.timelapseDriveCapFPS, 58);
BB_AT(ROADREC_INFO, timelapse.timelapseParkCapFPS, 62);
BB_AT(ROADREC_INFO, timelapse.timelapseDriveEncFPS, 66);
BB_AT(ROADREC_INFO, timelapse.timelapseParkEncFPS, 70);
BB_AT(ROADREC_INFO, timelapse.timelapseDrivePlayFPS, 74);
BB_AT(ROADREC_INFO, timelapse.timelapseParkPlayFPS, 78);
BB_AT(ROADREC_INFO, timelapse.timelapseDriveGOP, 82);
BB_AT(ROADREC_INFO, timelapse.timelapseParkGOP, 86);
BB_AT(ROADREC_INFO, timelapse.timelapseDrivePCnt, 90);
BB_AT(ROADREC_INFO, timelapse.timelapseParkPCnt, 94);
BB_AT(ROADREC_INFO, timelapse.timelapseDriveDuration, 100);
BB_AT(ROADREC_INFO, timelapse.timelapseParkDuration, 104);
BB_AT(ROADREC_INFO, motion.frontMotionSense, 108);
BB_AT(ROADREC_INFO, motion.frontMotionParam, 112);
BB_AT(ROADREC_INFO, motion.rearMotionEnable, 120);
BB_AT(ROADREC_INFO, motion.rearMotionSense, 121);
BB_AT(ROADREC_INFO, motion.rearMotionParam, 124);
BB_AT(ROADREC_INFO, memoryManage, 148);
BB_AT(ROADREC_INFO, bitrate.driveFrontBitrate, 152);
BB_AT(ROADREC_INFO, bitrate.driveRearBitrate, 156);
BB_AT(ROADREC_INFO, bitrate.parkFrontBitrate, 160);
BB_AT(ROADREC_INFO, bitrate.parkRearBitrate, 164);
BB_AT(ROADREC_INFO, fps.driveCapFPS, 168);
BB_AT(ROADREC_INFO, fps.parkCapFPS, 172);
BB_AT(ROADREC_INFO, fps.driveEncFPS, 176);
BB_AT(ROADREC_INFO, fps.parkEncFPS, 180);
BB_AT(ROADREC_INFO, resolution.captureWidth, 184);
BB_AT(ROADREC_INFO, resolution.captureHeight, 200);
BB_AT(ROADREC_INFO, resolution.driveEncWidth, 216);
BB_AT(ROADREC_INFO, resolution.driveEncHeight, 232);
BB_AT(ROADREC_INFO, resolution.parkEncWidth, 248);
BB_AT(ROADREC_INFO, resolution.parkEncHeight, 264);
BB_AT(ROADREC_INFO, fixedSize.fixedDrv, 280);
BB_AT(ROADREC_INFO, fixedSize.fixedEvt, 296);
BB_AT(ROADREC_INFO, fixedSize.fixedPark, 312);
BB_AT(ROADREC_INFO, fixedSize.fixedUser, 328);
BB_AT(ROADREC_INFO, fixedSize.fixedJpeg, 344);
BB_AT(ROADREC_INFO, fixedSize.fixedParkEvt, 360);
BB_AT(ROADREC_INFO, driveDuration, 376);
BB_AT(ROADREC_INFO, reserved380, 380);
BB_AT(ROADREC_INFO, eventPreDuration, 384);
BB_AT(ROADREC_INFO, eventDuration, 388);
BB_AT(ROADREC_INFO, reserved392, 392);
BB_AT(ROADREC_INFO, parkPreDuration, 396);
BB_AT(ROADREC_INFO, parkDuration, 400);
BB_AT(ROADREC_INFO, userPreDuration, 404);
BB_AT(ROADREC_INFO, userDuration, 408);
BB_AT(ROADREC_INFO, parkEventPreDuration, 412);
BB_AT(ROADREC_INFO, parkEventDuration, 416);
BB_AT(ROADREC_INFO, userDataRate, 420);
BB_AT(ROADREC_INFO, userDataEnable, 424);
BB_AT(ROADREC_INFO, speedUnit, 425);
BB_AT(ROADREC_INFO, fixedEnable, 426);
BB_AT(ROADREC_INFO, sdRatio, 428);
// Checks the stride of the array as well as its start: 428 + 40 = 468.
BB_AT(ROADREC_INFO, sdRatio[1], 468);
BB_AT(ROADREC_INFO, reserved508, 508);
BB_AT(ROADREC_INFO, tempOn, 516);
BB_AT(ROADREC_INFO, adas, 517);
BB_AT(ROADREC_INFO, offReason, 518);
BB_AT(ROADREC_INFO, pip.pipType, 520);
BB_AT(ROADREC_INFO, pip.pipPosition, 521);
BB_AT(ROADREC_INFO, pip.front, 524);
BB_AT(ROADREC_INFO, pip.rear, 560);
BB_AT(ROADREC_INFO, adasParam.ldwsLeftAngle, 668);
BB_AT(ROADREC_INFO, adasParam.ldwsRightAngle, 672);
BB_AT(ROADREC_INFO, adasParam.heightOffset_init, 676);
BB_AT(ROADREC_INFO, adasParam.vertex_box_vgap, 680);
BB_AT(ROADREC_INFO, adasParam.vertex_box_hgap, 684);
BB_AT(ROADREC_INFO, adasParam.ldwsDebug, 688);
BB_AT(ROADREC_INFO, adasParam.bonnetY, 692);
BB_AT(ROADREC_INFO, adasParam.centerX, 696);
BB_AT(ROADREC_INFO, adasParam.stopngoDebug, 700);
BB_AT(ROADREC_INFO, micVolume, 704);
BB_AT(ROADREC_INFO, micMute, 705);
BB_AT(ROADREC_INFO, sdInfo, 708);
BB_AT(ROADREC_INFO, returnMute, 720);
BB_AT(ROADREC_INFO, nightVision, 721);
BB_AT(ROADREC_INFO, parkIR, 722);
BB_AT(ROADREC_INFO, frontWDR, 723);
BB_AT(ROADREC_INFO, gpsTest, 724);
BB_AT(ROADREC_INFO, rtcTm, 728);

// Request to remove one recording (4053).
struct REMOVE_FILE_INFO {
  // The kinds are powers of two, so one value names one kind and several can be told apart in a
  // mask.
  int32_t type;  // folder-kind bit of the file (1 Normal ... 64 Parking; 32 a picture)
  int32_t ch;    // channel
  // Leaves room for 127 characters and a closing NUL.
  char path[128];
};
BB_SIZE(REMOVE_FILE_INFO, 136);
BB_AT(REMOVE_FILE_INFO, type, 0);
BB_AT(REMOVE_FILE_INFO, ch, 4);
BB_AT(REMOVE_FILE_INFO, path, 8);

// Auto-record-change test script (4062): steps that a test thread of the
// recorder walks through in a loop.
constexpr int kAutoRecStepMax = 10;
// A multiple of 4, so seconds follows the name directly at 8 and a step takes 12 bytes.
constexpr int kAutoRecNameSize = 8;
struct AUTO_REC_STEP {
  // Compare and print it with a limit of kAutoRecNameSize, since a text of eight characters has no
  // NUL to stop at.
  char name[kAutoRecNameSize];  // "INF", "EVT", "MAN", "PRK", "MOT"; may fill the field without a NUL
  uint32_t seconds;             // how long the step lasts
};
struct AUTO_REC_CHANGE_SCRIPT {
  // Must not exceed kAutoRecStepMax, because steps has no entry beyond that; entries from count on
  // are not in use.
  int32_t count;  // steps in use, 2-10
  // Stays below count. With three steps the loop goes 0, 1, 2 and back to 0.
  int32_t index;  // current step, 0 when sent
  AUTO_REC_STEP steps[kAutoRecStepMax];
};
BB_SIZE(AUTO_REC_STEP, 12);
BB_AT(AUTO_REC_STEP, name, 0);
BB_AT(AUTO_REC_STEP, seconds, 8);
// Two integers and ten steps: 8 + 10 x 12 = 128. The full array is part of the record even when
// fewer steps are in use, so a new kAutoRecStepMax changes the message size for both sides.
BB_SIZE(AUTO_REC_CHANGE_SCRIPT, 128);
BB_AT(AUTO_REC_CHANGE_SCRIPT, count, 0);
BB_AT(AUTO_REC_CHANGE_SCRIPT, index, 4);
BB_AT(AUTO_REC_CHANGE_SCRIPT, steps, 8);
