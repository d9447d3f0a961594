// State shared by the files of the HTTP and streaming layer.
#pragma once

#include <atomic>
#include <mutex>

#include "common/records_net.h"

namespace recnet {

// The network mutex: single flag writes only, never nested.
extern std::mutex g_netMutex;
extern std::atomic<int> g_recording;
extern std::atomic<int> g_vodRunning;
extern std::atomic<int> g_fileListBusy;
// Set by a matching "/verifypassword", cleared by the session time-out.
extern std::atomic<int> g_verified;

// The answer copies: the mailbox writes them, the handlers read them; each
// copy in or out is whole, under one lock.
void StoreDeviceInfo(const DeviceInfoRecord& r);
void StoreConfig(const NETDEVICE_CONFIG& r);
void StoreStatus(const DeviceStatusRecord& r);
void StoreLdws(const LdwsCalibration& r);
DeviceInfoRecord DeviceInfoCopy();
NETDEVICE_CONFIG ConfigCopy();
DeviceStatusRecord StatusCopy();
LdwsCalibration LdwsCopy();

int AnswerWaitSeconds();

// Ready, post, wait: 1 with *value when the controller answered in time.
int WaitedPost(int id, int size, const void* data, int* value);

}  // namespace recnet

namespace recnet {

// One endpoint: 0 success, -1 failure (the dispatcher logs the error line).
struct NetEndpoint {
  const char* path;
  int (*handle)(void* context, const char* path);
};
// The command, live-view, VOD, upload, volume and signal endpoints.
extern const NetEndpoint kCommandEndpoints[];
extern const int kCommandEndpointCount;

// A waited post of one int32.
int WaitedPostInt(int id, int32_t param, int* value);

}  // namespace recnet
