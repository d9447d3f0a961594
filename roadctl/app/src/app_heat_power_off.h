// The last recording of a heat power-off, shared by the heat handler and the
// ends of the events it waits for.
#pragma once

// Record-off reason 5, display off, then by the park type: a last motion
// event with the high_temp prompt (or, while one runs, the wait for its end),
// or the end of the time-lapse file (4016). The end of either stops
// recording with type 14. ended names the event that just ended (its log
// lines say so), or null from the heat message itself.
void AppHeatPowerOffLastRecording(const char* ended);
