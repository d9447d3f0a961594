// The pipeline's run state: what each start and the running recorder change
// beside the configuration in recordVRParam (the motion thresholds, the bit
// rates of each channel, the start type of each card, the sound level).
// record_vvr_run.cpp owns it; everyone else goes through these calls. They
// take one lock, so any thread may call them: the record thread sets the
// motion thresholds while the motion callback reads them on the recorder's
// threads.
#pragma once

#include <cstdint>

struct VvrMotionParam {
  int32_t mdParam1;  // motion level threshold, 0: off
  int32_t mdParam2;
};

struct VvrBitrate {
  int32_t driveBitrate;
  int32_t parkBitrate;
};

struct VvrAudioLevel {
  int32_t volume;
  int32_t mute;  // only logged
};

// Everything back to 0 (the pipeline's start-up).
void RECORD_VVR_RunClear(void);

// Channels 0 to kRecordChannels - 1, cards 0 and 1: a set outside is
// ignored, a read outside gives 0.
void RECORD_VVR_SetMotionParam(int channel, VvrMotionParam param);
VvrMotionParam RECORD_VVR_MotionParam(int channel);

void RECORD_VVR_SetChannelBitrate(int channel, VvrBitrate bitrate);
VvrBitrate RECORD_VVR_ChannelBitrate(int channel);

// The start type (1 drive, 4 park, 64 live) the last start gave the card.
void RECORD_VVR_SetCardStartType(int card, int32_t type);
int32_t RECORD_VVR_CardStartType(int card);

void RECORD_VVR_SetAudioLevel(VvrAudioLevel level);
VvrAudioLevel RECORD_VVR_AudioLevel(void);
