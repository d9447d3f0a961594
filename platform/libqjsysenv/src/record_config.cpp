// The recording configuration tables (documented in record_config.h) and
// their accessors.
#include "libqjsysenv/record_config.h"

#include <cstring>

#include "libqjsysenv/libqjsysenv.h"
#include "sysenv_log.h"

namespace {

// Channel 0 is the front camera; channel n above 0 is rear slot n - 1.
constexpr int kChannels = kRecordChannels;

struct Resolution {
  int captureWidth, captureHeight, driveWidth, driveHeight, parkWidth, parkHeight;
};
constexpr Resolution kResolution[kChannels] = {
    {1920, 1080, 1920, 1080, 1920, 1080},
    {1920, 1080, 1920, 1080, 1920, 1080},
    {1920, 1080, 1920, 1080, 1920, 1080},
    {1920, 1080, 1920, 1080, 1920, 1080},
};

// Frame rates of one mode and channel.
struct Rates {
  // PutRates replaces capture and encoder with the current frame rate; the other fields are handed
  // out as they stand. The ratio play / timelapseCapture is the speed-up of a time-lapse.
  int capture, encoder, timelapseCapture, timelapseEncoder, play, gop, pCount;
};
constexpr Rates kDriveRates[kChannels] = {
    {30, 30, 2, 2, 30, 30, 29}, {30, 30, 2, 2, 30, 30, 29}, {30, 30, 2, 2, 30, 30, 29}, {30, 30, 2, 2, 30, 30, 29}};
// Parked time-lapse takes 1 picture a second against 2 while driving, so at 30 played pictures a
// second it runs 30 times as fast as real time instead of 15 times.
constexpr Rates kParkRates[kChannels] = {
    {30, 30, 1, 1, 30, 30, 29}, {30, 30, 1, 1, 30, 30, 29}, {30, 30, 1, 1, 30, 30, 29}, {30, 30, 1, 1, 30, 30, 29}};

// Checked at build time. The upper bounds keep each rate within a byte; the lower bound of 1 also
// keeps timelapseCapture usable as the divisor in TimelapseSeconds.
constexpr bool RatesFitTheRecord(const Rates (&t)[kChannels]) {
  for (const Rates& r : t) {
    if (r.capture < 1 || r.capture > 255 || r.encoder < 1 || r.encoder > 255 || r.timelapseCapture < 1 ||
        r.timelapseCapture > 255 || r.timelapseEncoder < 1 || r.timelapseEncoder > 255 || r.play < 1 ||
        r.play > 255 || r.gop < 0 || r.gop > 255 || r.pCount < 0 || r.pCount >= 255)
      return false;
    if (r.gop != 0 && r.pCount != r.gop - 1) return false;  // one I frame per GOP
  }
  return true;
}
static_assert(RatesFitTheRecord(kDriveRates) && RatesFitTheRecord(kParkRates), "rates are bytes of the record");

constexpr ROADREC_BITRATE kBitrate[] = {
    {7000000, 5000000, 7000000, 5000000},     // 0 standard
    {10000000, 7000000, 10000000, 7000000},  // 1 high
};
constexpr int kBitrateLevels = sizeof(kBitrate) / sizeof(kBitrate[0]);

// The values are positional and follow the field order of SYSENV_RECORD_DURATION, so reordering
// that struct would shift them without an error. They are milliseconds.
constexpr SYSENV_RECORD_DURATION kDurations = {60000, 0, 10000, 20000, 0, 10000, 20000, 10000, 50000, 10000, 20000};
constexpr int64_t kSoundBytesPerSecond = 32000;  // 16 kHz, 16 bits, mono
constexpr int kSizeMarginPercent = 15;
constexpr int64_t kSizeStep = 64 * 1024;
constexpr int32_t kJpegSize = 512 * 1024;

// Shares of the card in percent for each recording class. When parking is false, both parking
// shares must be 0.
struct Split {
  int32_t drive, park, event, parkEvent;
  bool parking;
};
constexpr Split kSplits[] = {
    {60, 10, 20, 10, true},   // 0 balanced
    {70, 5, 20, 5, true},     // 1 driving
    {40, 25, 15, 20, true},   // 2 parking
    {75, 0, 25, 0, false},    // 3 no parking
};
constexpr int kSplitCount = sizeof(kSplits) / sizeof(kSplits[0]);
constexpr int kManualFiles = 10;
constexpr int kSnapshotFiles = 100;

// Each row must add up to 100, for example 60 + 10 + 20 + 10 in row 0, and a row without parking
// may not reserve space for it.
constexpr bool SplitsAreWhole() {
  for (const Split& s : kSplits)
    if (s.drive + s.park + s.event + s.parkEvent != 100 || (!s.parking && (s.park || s.parkEvent))) return false;
  return true;
}
static_assert(SplitsAreWhole(), "every split shares out the whole card");

// Pins the row without parking to index 3, so that reordering kSplits stops the build instead of
// changing what the stored value 3 means.
constexpr int kNoParkingSplit = 3;
static_assert(!kSplits[kNoParkingSplit].parking, "split 3 has no parking recording");

// GetMotionThresoldValue copies the pair into the two param entries of a camera, in this order.
struct MotionLevel {
  int32_t threshold, second;
};
constexpr MotionLevel kMotion[] = {{0, 0}, {10, 10}, {6, 10}, {3, 10}};  // off, low, middle, high
constexpr int kMotionLevels = sizeof(kMotion) / sizeof(kMotion[0]);

// ---- Live layouts ----

enum PicKind : uint8_t { kNone, kFull, kSmall };
// How one camera appears in a layout. top is copied to the rectangle's top field; off keeps the
// rectangle's size and place but clears its enable flag.
struct Pic {
  PicKind kind;
  uint8_t top;
  bool off;
};
// In the names below, F is a full-screen picture, S a small one in the chosen corner, and the
// digit is its top value. N yields an all-zero rectangle.
constexpr Pic N{kNone, 0, false};
constexpr Pic F1{kFull, 1, false}, F2{kFull, 2, false}, F3{kFull, 3, false}, F4{kFull, 4, false};
constexpr Pic F2off{kFull, 2, true}, F3off{kFull, 3, true};
constexpr Pic S1{kSmall, 1, false}, S2{kSmall, 2, false};

// Row r of a layout: the pictures (front, rear 0-2) when r + 2 pictures are shown.
struct Layout {
  Pic rows[3][kChannels];
};
// Rear 1 and rear 2 stay N in every row, so connecting more cameras does not change this layout.
constexpr Layout kLayoutFrontBig = {{{F1, S2, N, N}, {F1, S2, N, N}, {F1, S2, N, N}}};
constexpr Layout kLayoutRearBig = {{{S2, F1, N, N}, {S2, F1, N, N}, {S2, F1, N, N}}};
// The front picture has the highest top value in each row, one more than the number of rear
// cameras.
constexpr Layout kLayoutFrontAlone = {{{F2, F1, N, N}, {F3, F1, F2, N}, {F4, F1, F3, F2}}};
constexpr Layout kLayoutRearAlone = {{{F1, F2, N, N}, {F1, F3, F2off, N}, {F1, F4, F2off, F3off}}};
constexpr Layout kLayoutSecondRear = {{{F1, F2, N, N}, {F1, F2, F3, N}, {F1, F2, F4, F3off}}};
constexpr Layout kLayoutRearOverFront = {{{S1, F2, N, N}, {S1, F2, N, N}, {S1, F2, N, N}}};
constexpr Layout kLayoutThirdRear = {{{F1, F3, N, N}, {F1, F3, F2, N}, {F1, F3, F2, F4}}};
// Indexed by the value of the PIP type setting; several values share a layout, for example 0, 4, 9
// and 12. If kSysenvPipTypeCount grows without new entries here, the extra ones are null pointers,
// which GetPipPositionValue would dereference.
constexpr const Layout* kLayouts[kSysenvPipTypeCount] = {
    &kLayoutFrontBig,   &kLayoutRearBig,    &kLayoutFrontAlone, &kLayoutRearAlone,     &kLayoutFrontBig,
    &kLayoutRearBig,    &kLayoutRearBig,    &kLayoutSecondRear, &kLayoutRearOverFront, &kLayoutFrontBig,
    &kLayoutThirdRear,  &kLayoutRearOverFront, &kLayoutFrontBig, &kLayoutRearOverFront,
};
// Index of kLayoutFrontAlone in kLayouts, reported by GetPIPTypeValue when there is no rear
// camera.
constexpr int kLayoutFrontOnly = 2;

// Half the screen in each direction, so a small picture covers a quarter of it.
constexpr int kSmallWidth = kSysenvPipScreenWidth / 2;
constexpr int kSmallHeight = kSysenvPipScreenHeight / 2;
struct Corner {
  int x, y;
};
// The order is that of the PIP position setting's values, so rows must not be moved.
constexpr Corner kCorners[kSysenvPipPositionCount] = {
    {kSysenvPipScreenWidth - kSmallWidth, 0},  // 0 top right
    {0, 0},                                    // 1 top left
    {kSysenvPipScreenWidth - kSmallWidth, kSysenvPipScreenHeight - kSmallHeight},  // 2 bottom right
    {0, kSysenvPipScreenHeight - kSmallHeight},                                    // 3 bottom left
};

// ---- Reading the settings ----

// The setting's value when it is a row of a table of count rows, else its
// default (logged).
int Row(const char* caller, int id, int count) {
  int v = GetSettingValue(id);
  if (v >= 0 && v < count) return v;
  // The default may itself lie outside the caller's table, so it is checked as well and replaced
  // by row 0. Callers can therefore index with the result without a check of their own.
  int def = GetSettingDefaultValue(id);
  if (def < 0 || def >= count) def = 0;
  kSysenvLog.Print(-1, "%s: setting %s holds %d, outside its table 0..%d; using %d\n", caller,
                   SettingIdName(id) ? SettingIdName(id) : "?", v, count - 1, def);
  return def;
}

// A 0/1 setting.
int Flag(const char* caller, int id) { return Row(caller, id, 2); }

// Only tests and logs. The callers put channel 0 in place of a bad one, still fill their outputs,
// and those with a status result return 0.
bool GoodChannel(const char* caller, int channel) {
  if (channel >= 0 && channel < kChannels) return true;
  kSysenvLog.Print(-1, "%s: no channel %d (0-%d); using channel 0\n", caller, channel, kChannels - 1);
  return false;
}

// Returns 0 for a missing output rather than failing, so that callers can combine several results
// into one flag.
int Put(int* out, int value) {
  if (!out) return 0;
  *out = value;
  return 1;
}

// The rates of a channel at the phone's frame rate fps (5, 15 or 30): the
// camera and the encoder run at it; time-lapse keeps its own rates.
int PutRates(const char* caller, const Rates (&table)[kChannels], int fps, int channel, int* capture, int* encoder,
             int* timelapseCapture, int* timelapseEncoder) {
  bool good = GoodChannel(caller, channel);
  // A copy, because the next line overwrites two of its fields.
  Rates r = table[good ? channel : 0];
  r.capture = r.encoder = fps;
  // The single & matters: unlike &&, it evaluates every operand, so the outputs that are present
  // get written even when an earlier one is null.
  int all = Put(capture, r.capture) & Put(encoder, r.encoder) & Put(timelapseCapture, r.timelapseCapture) &
            Put(timelapseEncoder, r.timelapseEncoder);
  if (!all) kSysenvLog.Print(-1, "%s: an output is missing\n", caller);
  return good && all ? 1 : 0;
}

int PutGop(const char* caller, const Rates (&table)[kChannels], int channel, int* gop, int* pCount) {
  bool good = GoodChannel(caller, channel);
  const Rates& r = table[good ? channel : 0];
  int all = Put(gop, r.gop) & Put(pCount, r.pCount);
  if (!all) kSysenvLog.Print(-1, "%s: an output is missing\n", caller);
  return good && all ? 1 : 0;
}

// Size in bytes to reserve for a recording of ms milliseconds. One channel at 7000000 bits a
// second for 60000 ms: 875000 + 32000 = 907000 bytes a second, 1043050 with the 15 percent margin,
// 62583000 for the minute, rounded up to 955 steps of 64 KiB = 62586880.
int32_t FileSize(int32_t ms, int64_t videoBits) {
  int64_t perSecond = (videoBits / 8 + kSoundBytesPerSecond) * (100 + kSizeMarginPercent) / 100;
  // Multiplying before dividing keeps fractions of a second, and the 64-bit type leaves room for
  // the product.
  int64_t bytes = perSecond * ms / 1000;
  bytes = (bytes + kSizeStep - 1) / kSizeStep * kSizeStep;
  // A size beyond int32_t becomes the largest whole number of steps that fits, 32767 * 65536 =
  // 2147418112, so the result stays a multiple of kSizeStep.
  return bytes > INT32_MAX ? INT32_MAX / kSizeStep * kSizeStep : static_cast<int32_t>(bytes);
}

// Seconds of real time to record so that the time-lapse plays for as long as a normal drive file.
// For 60000 ms played at 30, that is 60 * 30 / 2 = 900 s at the driving rate and 60 * 30 / 1 =
// 1800 s at the parking rate. Part seconds of the duration are dropped.
int TimelapseSeconds(const SYSENV_RECORD_DURATION* durations, const Rates& r) {
  int32_t ms = durations ? durations->driveDuration : kDurations.driveDuration;
  // A duration of zero or less is replaced by the built-in one, just as a null record is.
  if (ms <= 0) ms = kDurations.driveDuration;
  return static_cast<int>(static_cast<int64_t>(ms) / 1000 * r.play / r.timelapseCapture);
}

// Forces the rear camera count into range in place. It returns 0 when it had to, which the callers
// pass on as their result after still filling the rectangles.
int PipRows(const char* caller, int* rearNum) {
  if (*rearNum >= 0 && *rearNum <= kRearSlots) return 1;
  // Logged before the change below, so that the message shows the count the caller gave.
  kSysenvLog.Print(-1, "%s: %d rear cameras (0-%d); using %d\n", caller, *rearNum, kRearSlots,
                   *rearNum < 0 ? 0 : kRearSlots);
  *rearNum = *rearNum < 0 ? 0 : kRearSlots;
  return 0;
}

// Turns one layout cell into a rectangle. The corner matters only for a small picture; a full one
// starts at 0, 0 from the zeroed record.
PIP_RECT Rect(const Pic& p, const Corner& small, int flip, int zoom) {
  PIP_RECT r{};
  // A camera without a picture gets no flip, zoom or enable, only zeros.
  if (p.kind == kNone) return r;
  if (p.kind == kFull) {
    r.width = kSysenvPipScreenWidth;
    r.height = kSysenvPipScreenHeight;
  } else {
    r.startx = small.x;
    r.starty = small.y;
    r.width = kSmallWidth;
    r.height = kSmallHeight;
  }
  r.enable = p.off ? 0 : 1;
  r.flip = flip;
  r.top = p.top;
  r.lr = 0;
  r.zoom = zoom;
  return r;
}

// Accepts null for either output because PipOutputs calls it when one of them is missing. A
// non-null rear must have kRearSlots elements.
void ClearRects(PIP_RECT* front, PIP_RECT* rear) {
  if (front) *front = PIP_RECT{};
  if (rear)
    for (int s = 0; s < kRearSlots; ++s) rear[s] = PIP_RECT{};
}

// Both outputs given; else logged and what is given cleared.
bool PipOutputs(const char* caller, PIP_RECT* front, PIP_RECT* rear) {
  if (front && rear) return true;
  kSysenvLog.Print(-1, "%s: an output is missing\n", caller);
  ClearRects(front, rear);
  return false;
}

}  // namespace

// ---- One setting each ----

int GetDriveTypeValue() { return Flag("GetDriveTypeValue", SYSENV_ID_DRIVE_MODE); }
int GetParkTypeValue() { return Flag("GetParkTypeValue", SYSENV_ID_PARK_TYPE); }

// Returns 2 when the chosen split leaves no space for parking, whatever the park type setting
// holds; otherwise returns that setting, 0 or 1.
int GetParkModeValue() {
  int split = Row("GetParkModeValue", SYSENV_ID_MEMORY_ASSIGN, kSplitCount);
  if (!kSplits[split].parking) return 2;
  return GetParkTypeValue();
}

int GetParkRearCameraUseValue() { return Flag("GetParkRearCameraUseValue", SYSENV_ID_PARK_REAR_USE); }
int GetSecurityLedValue(int) { return Flag("GetSecurityLedValue", SYSENV_ID_SECURITY_LED); }
int GetGpsSpeedTypeValue() { return Flag("GetGpsSpeedTypeValue", SYSENV_ID_SPEED_UNIT); }
int GetFrontWDRValue() { return Flag("GetFrontWDRValue", SYSENV_ID_FRONT_HDR); }

int GetPIPTypeValue(int rearNum) {
  // Without a rear camera the stored type is not read at all; a negative count is handled the same
  // way.
  if (rearNum <= 0) return kLayoutFrontOnly;
  return Row("GetPIPTypeValue", SYSENV_ID_PIP_TYPE, kSysenvPipTypeCount);
}

int GetPIPPosValue() { return Row("GetPIPPosValue", SYSENV_ID_PIP_POSITION, kSysenvPipPositionCount); }

// ---- Per channel ----

int GetCameraResolution(int channel, int* captureWidth, int* captureHeight, int* driveWidth, int* driveHeight,
                        int* parkWidth, int* parkHeight) {
  // A bad channel still yields channel 0's sizes, but the result is 0, as it is when an output is
  // null.
  bool good = GoodChannel("GetCameraResolution", channel);
  const Resolution& r = kResolution[good ? channel : 0];
  int all = Put(captureWidth, r.captureWidth) & Put(captureHeight, r.captureHeight) &
            Put(driveWidth, r.driveWidth) & Put(driveHeight, r.driveHeight) & Put(parkWidth, r.parkWidth) &
            Put(parkHeight, r.parkHeight);
  if (!all) kSysenvLog.Print(-1, "GetCameraResolution: an output is missing\n");
  return good && all ? 1 : 0;
}

int GetDriveFPSValue(int channel, int* capture, int* encoder, int* timelapseCapture, int* timelapseEncoder) {
  // The frame rate is read on each call, so a change of it shows up on the next one.
  return PutRates("GetDriveFPSValue", kDriveRates, GetNetDriveFPSValue(), channel, capture, encoder, timelapseCapture, timelapseEncoder);
}

int GetParkFPSValue(int channel, int* capture, int* encoder, int* timelapseCapture, int* timelapseEncoder) {
  return PutRates("GetParkFPSValue", kParkRates, GetNetParkFPSValue(), channel, capture, encoder, timelapseCapture, timelapseEncoder);
}

int GetDriveTimelapsePlayFPSValue(int channel) {
  // A bad channel gets channel 0's rate, and only the log tells the caller so.
  return kDriveRates[GoodChannel("GetDriveTimelapsePlayFPSValue", channel) ? channel : 0].play;
}

int GetParkTimelapsePlayFPSValue(int channel) {
  return kParkRates[GoodChannel("GetParkTimelapsePlayFPSValue", channel) ? channel : 0].play;
}

int GetDriveTimelapseGOP_P_Value(int channel, int* gop, int* pCount) {
  return PutGop("GetDriveTimelapseGOP_P_Value", kDriveRates, channel, gop, pCount);
}

int GetParkTimelapseGOP_P_Value(int channel, int* gop, int* pCount) {
  return PutGop("GetParkTimelapseGOP_P_Value", kParkRates, channel, gop, pCount);
}

// Fills four bytes in fixed order: front HDR, rear flip, zoom, night vision. HDR is 0 for a rear
// channel, flip is 0 for the front, and zoom comes from the front or the rear setting. The rear
// channels share their settings.
int GetSensorSettingValue(int channel, uint8_t out[4]) {
  bool good = GoodChannel("GetSensorSettingValue", channel);
  if (!out) {
    kSysenvLog.Print(-1, "GetSensorSettingValue: no output\n");
    return 0;
  }
  // A bad channel counts as the front one, in line with the fallback to channel 0 elsewhere.
  bool front = !good || channel == 0;
  out[0] = static_cast<uint8_t>(front ? Flag("GetSensorSettingValue", SYSENV_ID_FRONT_HDR) : 0);
  out[1] = static_cast<uint8_t>(front ? 0 : Flag("GetSensorSettingValue", SYSENV_ID_REAR_FLIP));
  out[2] = static_cast<uint8_t>(Flag("GetSensorSettingValue", front ? SYSENV_ID_FRONT_ZOOM : SYSENV_ID_REAR_ZOOM));
  out[3] = static_cast<uint8_t>(Flag("GetSensorSettingValue", SYSENV_ID_NIGHT_VISION));
  return good ? 1 : 0;
}

// ---- Records ----

int GetRecordVideoBitrateValue(ROADREC_BITRATE* out) {
  if (!out) {
    kSysenvLog.Print(-1, "GetRecordVideoBitrateValue: no output\n");
    return 0;
  }
  *out = kBitrate[Row("GetRecordVideoBitrateValue", SYSENV_ID_VIDEO_BITRATE, kBitrateLevels)];
  return 1;
}

// Either output may be null and is then skipped. A wrong type or channel count is corrected and
// logged; the outputs are filled all the same and the result is 0.
int GetRecordFixedSize(int type, int channels, ROADREC_FIXEDSIZE* sizes, SYSENV_RECORD_DURATION* durations) {
  int result = 1;
  if (type != 0) {
    kSysenvLog.Print(-1, "GetRecordFixedSize: no size type %d; using 0\n", type);
    result = 0;
  }
  if (channels < 1 || channels > kChannels) {
    int used = channels < 1 ? 1 : kChannels;
    kSysenvLog.Print(-1, "GetRecordFixedSize: %d channels (1-%d); using %d\n", channels, kChannels, used);
    channels = used;
    result = 0;
  }
  if (durations) *durations = kDurations;
  if (sizes) {
    const ROADREC_BITRATE& b = kBitrate[Row("GetRecordFixedSize", SYSENV_ID_VIDEO_BITRATE, kBitrateLevels)];
    // One file holds all channels, so their bit rates add up. With 7000000 for the front and
    // 5000000 for each rear camera, three channels need 17000000. The cast makes the product 64
    // bits wide.
    int64_t drive = b.driveFrontBitrate + static_cast<int64_t>(channels - 1) * b.driveRearBitrate;
    int64_t park = b.parkFrontBitrate + static_cast<int64_t>(channels - 1) * b.parkRearBitrate;
    const SYSENV_RECORD_DURATION& d = kDurations;
    *sizes = ROADREC_FIXEDSIZE{};
    sizes->fixedDrv[0] = FileSize(d.driveDuration, drive);
    // A file with a lead-in needs room for the time before the trigger as well as after it, hence
    // the sum.
    sizes->fixedEvt[0] = FileSize(d.eventPreDuration + d.eventDuration, drive);
    sizes->fixedPark[0] = FileSize(d.parkPreDuration + d.parkDuration, park);
    sizes->fixedUser[0] = FileSize(d.userPreDuration + d.userDuration, drive);
    sizes->fixedJpeg[0] = kJpegSize;
    sizes->fixedParkEvt[0] = FileSize(d.parkEventPreDuration + d.parkEventDuration, park);
  }
  return result;
}

int GetDriveTimelapseDurationValue(const SYSENV_RECORD_DURATION* durations) {
  return TimelapseSeconds(durations, kDriveRates[0]);
}

int GetParkTimelapseDurationValue(const SYSENV_RECORD_DURATION* durations) {
  return TimelapseSeconds(durations, kParkRates[0]);
}

// Shares out the card by the chosen split. Both elements of ratio are written in every successful
// call.
int GetMemorySpaceAssignRatio(int status, SD_RATIO ratio[2]) {
  if (!ratio) {
    kSysenvLog.Print(-1, "GetMemorySpaceAssignRatio: no output\n");
    return 0;
  }
  const Split& s = kSplits[Row("GetMemorySpaceAssignRatio", SYSENV_ID_MEMORY_ASSIGN, kSplitCount)];
  SD_RATIO r{};
  r.ratioDrive = s.drive;
  r.ratioPark = s.park;
  r.ratioEvent = s.event;
  // Manual recordings and user snapshots are bounded by a number of files, not by a share, so the
  // four percentages can fill the whole 100.
  r.ratioManual = 0;
  r.numManual = kManualFiles;
  r.numEventJpeg = 0;
  r.numUserJpeg = kSnapshotFiles;
  r.ratioParkEvent = s.parkEvent;
  r.infEnable = 1;
  r.evtEnable = 1;
  // The parking classes are switched off together with their shares, which SplitsAreWhole keeps at
  // 0 in that case.
  r.parkEnable = s.parking ? 1 : 0;
  r.userEnable = 1;
  r.ejpegEnable = 0;
  r.ujpegEnable = 1;
  r.parkEvtEnable = s.parking ? 1 : 0;
  ratio[0] = r;
  // The second entry repeats the first when bit 1 of status is set (2 or 3, for example) and is
  // all zeros otherwise.
  ratio[1] = (status & 0x02) ? r : SD_RATIO{};
  return 1;
}

int GetMotionThresoldValue(ROADREC_MOTION* out) {
  if (!out) {
    kSysenvLog.Print(-1, "GetMotionThresoldValue: no output\n");
    return 0;
  }
  // Row makes both levels valid indexes into kMotion, so the bytes stored below match the
  // thresholds even when the stored setting was out of range.
  int front = Row("GetMotionThresoldValue", SYSENV_ID_FRONT_MOTION_SENSE, kMotionLevels);
  int rear = Row("GetMotionThresoldValue", SYSENV_ID_REAR_MOTION_SENSE, kMotionLevels);
  *out = ROADREC_MOTION{};
  out->frontMotionSense = static_cast<uint8_t>(front);
  out->frontMotionParam[0] = kMotion[front].threshold;
  out->frontMotionParam[1] = kMotion[front].second;
  // One rear setting serves all rear slots; any level other than 0 enables them.
  out->rearMotionEnable = rear != 0 ? 1 : 0;
  for (int s = 0; s < kRearSlots; ++s) {
    out->rearMotionSense[s] = static_cast<uint8_t>(rear);
    out->rearMotionParam[s][0] = kMotion[rear].threshold;
    out->rearMotionParam[s][1] = kMotion[rear].second;
  }
  return 1;
}

// Builds the live view from the PIP type, position, zoom and flip settings. A rear count out of
// range is clamped and still drawn, with result 0.
int GetPipPositionValue(int rearNum, PIP_RECT* front, PIP_RECT rear[kRearSlots]) {
  if (!PipOutputs("GetPipPositionValue", front, rear)) return 0;
  int result = PipRows("GetPipPositionValue", &rearNum);
  const Corner& corner = kCorners[GetPIPPosValue()];
  int frontZoom = Flag("GetPipPositionValue", SYSENV_ID_FRONT_ZOOM);
  int rearZoom = Flag("GetPipPositionValue", SYSENV_ID_REAR_ZOOM);
  int rearFlip = Flag("GetPipPositionValue", SYSENV_ID_REAR_FLIP);
  // The slots from rearNum on are not written again below, so this is what leaves them disabled.
  ClearRects(front, rear);
  // Must return before the row lookup, where a count of 0 would index row -1.
  if (rearNum == 0) {
    *front = Rect(F2, corner, 0, frontZoom);  // one picture: the front, whole screen
    return result;
  }
  // Two rear cameras select rows[1]. With type 7 that row is F1, F2, F3: all three are full screen
  // and rear 1 has the highest top value.
  const Layout& layout = *kLayouts[GetPIPTypeValue(rearNum)];
  const Pic* row = layout.rows[rearNum - 1];
  *front = Rect(row[0], corner, 0, frontZoom);
  // Column 0 of the row is the front, so rear slot s sits in column s + 1.
  for (int s = 0; s < rearNum; ++s) rear[s] = Rect(row[s + 1], corner, rearFlip, rearZoom);
  return result;
}

// Reads no settings. The rear count affects only the log and the result.
int GetPipDefaultPositionValue(int rearNum, PIP_RECT* front, PIP_RECT rear[kRearSlots]) {
  if (!PipOutputs("GetPipDefaultPositionValue", front, rear)) return 0;
  int result = PipRows("GetPipDefaultPositionValue", &rearNum);
  *front = Rect(F1, kCorners[0], 0, 0);
  // All rear slots get the same small top-right rectangle with the same top value, whichever
  // cameras are connected.
  for (int s = 0; s < kRearSlots; ++s) rear[s] = Rect(S2, kCorners[0], 0, 0);
  return result;
}

// Shows one camera on the whole screen. The front is enabled in every case; a chosen rear camera
// lies over it with top 2 against 1.
int GetPipLiveOnlyPositionValue(int channel, PIP_RECT* front, PIP_RECT rear[kRearSlots]) {
  if (!PipOutputs("GetPipLiveOnlyPositionValue", front, rear)) return 0;
  bool good = GoodChannel("GetPipLiveOnlyPositionValue", channel);
  if (!good) channel = 0;
  ClearRects(front, rear);
  *front = Rect(F1, kCorners[0], 0, Flag("GetPipLiveOnlyPositionValue", SYSENV_ID_FRONT_ZOOM));
  // Channel 0 is the front picture already set, and skipping it avoids an index of -1.
  if (channel > 0)
    rear[channel - 1] = Rect(F2, kCorners[0], Flag("GetPipLiveOnlyPositionValue", SYSENV_ID_REAR_FLIP),
                             Flag("GetPipLiveOnlyPositionValue", SYSENV_ID_REAR_ZOOM));
  return good ? 1 : 0;
}
