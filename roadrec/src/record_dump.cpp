// The record dump: roadrecInfo field by field, at debug level 3.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "roadrec/record_info.h"
#include "roadrec/record_log.h"
#include "roadrec/record_seams.h"

namespace {

// Writes a snapshot of the shared record to the log, one "name = value" line per field, for
// reading at debug level 3 and above. RecordInfoDump takes one copy and walks through it; Line
// does the output for the integer fields, At builds indexed names, and Rect and Ratio handle the
// structs that occur more than once. The version text and the clock value have formats of their
// own. Nothing here changes the record.
constexpr int kNameWidth = 45;

// Every integer field widens to long long, so one format serves them all. The name is padded on
// the right to kNameWidth to line up the equals signs; a longer name would not be cut but would
// push its value to the right.
void Line(const std::string& name, long long value) {
  RecordLog(3, "roadrecInfo.%-*s = %lld\n", kNameWidth, name.c_str(), value);
}

// At("rearIndex", 2) gives rearIndex[2], the way the field is written in code.
std::string At(const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; }
// Adds a second index to the result of the first: At("motion.rearMotionParam", 1, 0) gives
// motion.rearMotionParam[1][0].
std::string At(const char* name, int i, int j) { return At(name, i) + "[" + std::to_string(j) + "]"; }

// The prefix carries any index already, so the same function serves pip.front and pip.rear[1].
void Rect(const std::string& prefix, const PIP_RECT& r) {
  Line(prefix + ".startx", r.startx);
  Line(prefix + ".starty", r.starty);
  Line(prefix + ".width", r.width);
  Line(prefix + ".height", r.height);
  Line(prefix + ".enable", r.enable);
  Line(prefix + ".top", r.top);
  Line(prefix + ".lr", r.lr);
}

// i is used only for the printed name, so the caller must pass the entry that belongs to it.
void Ratio(int i, const SD_RATIO& s) {
  // The dot is part of the prefix, giving names such as sdRatio[0].ratioDrive.
  const std::string p = At("sdRatio", i) + ".";
  Line(p + "ratioDrive", s.ratioDrive);
  Line(p + "ratioPark", s.ratioPark);
  Line(p + "ratioEvent", s.ratioEvent);
  Line(p + "ratioManual", s.ratioManual);
  Line(p + "numManual", s.numManual);
  Line(p + "numEventJpeg", s.numEventJpeg);
  Line(p + "numUserJpeg", s.numUserJpeg);
  Line(p + "ratioParkEvent", s.ratioParkEvent);
  Line(p + "infEnable", s.infEnable);
  Line(p + "evtEnable", s.evtEnable);
  Line(p + "parkEnable", s.parkEnable);
  Line(p + "userEnable", s.userEnable);
  Line(p + "ejpegEnable", s.ejpegEnable);
  Line(p + "ujpegEnable", s.ujpegEnable);
  Line(p + "parkEvtEnable", s.parkEvtEnable);
}

}  // namespace

void RecordInfoDump(void) {
  // Leaves before the record is copied and the many name strings are built, so a call at a lower
  // level costs almost nothing.
  if (RecordDebugLevel() < 3) return;
  // All lines come from this one copy, so an edit by another thread during the long dump cannot
  // mix old and new values.
  const ROADREC_INFO r = RecordInfoNow();
  // The precision limits the text to the size of the array, so a version that fills it with no
  // ending zero is not read past its end.
  RecordLog(3, "roadrecInfo.%-*s = %.*s\n", kNameWidth, "version", static_cast<int>(sizeof r.version), r.version);
  Line("recordMode", r.recordMode);
  Line("realParkMode", r.realParkMode);
  Line("recordStatus", r.recordStatus);
  Line("eventStatus", r.eventStatus);
  Line("snapshotStatus", r.snapshotStatus);
  Line("fixedSizeType", r.fixedSizeType);
  Line("rearNum", r.rearNum);
  // The three values of a slot are printed together, which shows at once whether a connected
  // camera also has its index and resolution.
  for (int i = 0; i < kRearSlots; ++i) {
    Line(At("rearConnect", i), r.rearConnect[i]);
    Line(At("rearIndex", i), r.rearIndex[i]);
    Line(At("rearResolution", i), r.rearResolution[i]);
  }
  const ROADREC_TIMELAPSE& t = r.timelapse;
  Line("timelapse.timelapseDrive", t.timelapseDrive);
  Line("timelapse.timelapsePark", t.timelapsePark);
  // Grouped by channel and not by field: everything for channel 0 comes first, then channel 1. The
  // drive and park values of a channel therefore stand next to each other.
  for (int ch = 0; ch < kRecordChannels; ++ch) {
    Line(At("resolution.captureWidth", ch), r.resolution.captureWidth[ch]);
    Line(At("resolution.captureHeight", ch), r.resolution.captureHeight[ch]);
    Line(At("resolution.driveEncWidth", ch), r.resolution.driveEncWidth[ch]);
    Line(At("resolution.driveEncHeight", ch), r.resolution.driveEncHeight[ch]);
    Line(At("resolution.parkEncWidth", ch), r.resolution.parkEncWidth[ch]);
    Line(At("resolution.parkEncHeight", ch), r.resolution.parkEncHeight[ch]);
    Line(At("fps.driveCapFPS", ch), r.fps.driveCapFPS[ch]);
    Line(At("fps.parkCapFPS", ch), r.fps.parkCapFPS[ch]);
    Line(At("fps.driveEncFPS", ch), r.fps.driveEncFPS[ch]);
    Line(At("fps.parkEncFPS", ch), r.fps.parkEncFPS[ch]);
    Line(At("timelapse.timelapseDriveCapFPS", ch), t.timelapseDriveCapFPS[ch]);
    Line(At("timelapse.timelapseParkCapFPS", ch), t.timelapseParkCapFPS[ch]);
    Line(At("timelapse.timelapseDriveEncFPS", ch), t.timelapseDriveEncFPS[ch]);
    Line(At("timelapse.timelapseParkEncFPS", ch), t.timelapseParkEncFPS[ch]);
    Line(At("timelapse.timelapseDrivePlayFPS", ch), t.timelapseDrivePlayFPS[ch]);
    Line(At("timelapse.timelapseParkPlayFPS", ch), t.timelapseParkPlayFPS[ch]);
    Line(At("timelapse.timelapseDriveGOP", ch), t.timelapseDriveGOP[ch]);
    Line(At("timelapse.timelapseParkGOP", ch), t.timelapseParkGOP[ch]);
    Line(At("timelapse.timelapseDrivePCnt", ch), t.timelapseDrivePCnt[ch]);
    Line(At("timelapse.timelapseParkPCnt", ch), t.timelapseParkPCnt[ch]);
  }
  Line("timelapse.timelapseDriveDuration", t.timelapseDriveDuration);
  Line("timelapse.timelapseParkDuration", t.timelapseParkDuration);
  const ROADREC_MOTION& m = r.motion;
  Line("motion.frontMotionSense", m.frontMotionSense);
  Line("motion.frontMotionParam[0]", m.frontMotionParam[0]);
  Line("motion.frontMotionParam[1]", m.frontMotionParam[1]);
  Line("motion.rearMotionEnable", m.rearMotionEnable);
  // The front has one pair of thresholds, the rear one pair per slot, hence the double index.
  for (int i = 0; i < kRearSlots; ++i) {
    Line(At("motion.rearMotionSense", i), m.rearMotionSense[i]);
    Line(At("motion.rearMotionParam", i, 0), m.rearMotionParam[i][0]);
    Line(At("motion.rearMotionParam", i, 1), m.rearMotionParam[i][1]);
  }
  Line("memoryManage", r.memoryManage);
  Line("bitrate.driveFrontBitrate", r.bitrate.driveFrontBitrate);
  Line("bitrate.driveRearBitrate", r.bitrate.driveRearBitrate);
  Line("bitrate.parkFrontBitrate", r.bitrate.parkFrontBitrate);
  Line("bitrate.parkRearBitrate", r.bitrate.parkRearBitrate);
  for (int ch = 0; ch < kRecordChannels; ++ch) {
    Line(At("fixedSize.fixedDrv", ch), r.fixedSize.fixedDrv[ch]);
    Line(At("fixedSize.fixedEvt", ch), r.fixedSize.fixedEvt[ch]);
    Line(At("fixedSize.fixedPark", ch), r.fixedSize.fixedPark[ch]);
    Line(At("fixedSize.fixedUser", ch), r.fixedSize.fixedUser[ch]);
    Line(At("fixedSize.fixedJpeg", ch), r.fixedSize.fixedJpeg[ch]);
    Line(At("fixedSize.fixedParkEvt", ch), r.fixedSize.fixedParkEvt[ch]);
  }
  Line("userDataRate", r.userDataRate);
  Line("userDataEnable", r.userDataEnable);
  Line("fixedEnable", r.fixedEnable);
  // Both entries are printed, although RecordBuildDefaultInfo fills only the first. Under plain
  // defaults the second shows zeros.
  Ratio(0, r.sdRatio[0]);
  Ratio(1, r.sdRatio[1]);
  Line("tempOn", r.tempOn);
  Line("adas", r.adas);
  Line("offReason", r.offReason);
  Line("pip.pipType", r.pip.pipType);
  Line("pip.pipPosition", r.pip.pipPosition);
  Rect("pip.front", r.pip.front);
  for (int i = 0; i < kRearSlots; ++i) Rect(At("pip.rear", i), r.pip.rear[i]);
  const ROADREC_ADAS_PARAM& a = r.adasParam;
  Line("adasParam.ldwsLeftAngle", a.ldwsLeftAngle);
  Line("adasParam.ldwsRightAngle", a.ldwsRightAngle);
  Line("adasParam.heightOffset_init", a.heightOffset_init);
  Line("adasParam.vertex_box_vgap", a.vertex_box_vgap);
  Line("adasParam.vertex_box_hgap", a.vertex_box_hgap);
  Line("adasParam.ldwsDebug", a.ldwsDebug);
  Line("adasParam.bonnetY", a.bonnetY);
  Line("adasParam.centerX", a.centerX);
  Line("adasParam.stopngoDebug", a.stopngoDebug);
  Line("returnMute", r.returnMute);
  const WIRE_TM& tm = r.rtcTm;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024/01. A clock value that
  // was never set is all zero and prints as 1900/01/00 - 00:00:00.
  RecordLog(3, "roadrecInfo.%-*s = %04d/%02d/%02d - %02d:%02d:%02d\n", kNameWidth, "rtcTm", tm.tm_year + 1900,
            tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void RecordPrintInfo(void) {
  // The same limit as the test inside RecordInfoDump: above 2 and not below 3 agree for whole
  // numbers. If one changes, the other must follow.
  if (RecordDebugLevel() > 2) RecordInfoDump();
}
