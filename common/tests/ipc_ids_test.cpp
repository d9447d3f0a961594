/*
 * Checks the lookups that map an IPC message id to its name and to the queue that reads it, then
 * the table of programs found by name. Queue types are multiples of 1000, and the ids a queue
 * accepts start at or just after its number, apart from 4051 and 4063. Names, ranges and the queue
 * lookup must agree with one another, which a sweep over the ids confirms. The tests share no
 * state, so they can run in any order.
 */
#include "common/ipc_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(IpcIdName, NamesOfEachQueue) {
  struct Case {
    int32_t id;
    const char* name;
  };
  const Case cases[] = {
      {1001, "IPC_MSG_ID_ROADCTL_END"},
      {1143, "IPC_MSG_ID_ROADCTL_ID_UI_1CH_RECORD_CHECK_POPUP"},
      {1182, "IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_SETTING_INNITIALIZATION"},
      {1207, "IPC_MSG_ID_ROADCTL_BACKDOOR_EXIT"},
      {2010, "IPC_MSG_ID_ROADUI_GESTURE"},
      {2068, "IPC_MSG_ID_ROADUI_PARK_EVENT_MENUAL_POPUP"},
      {2106, "IPC_MSG_ID_ROADUI_GPS_SENSE_UPDATE"},
      {3004, "IPC_MSG_ID_ROADPLAY_TIMER"},
      {3031, "IPC_MSG_ID_ROADPLAY_CB_VTRACK"},
      {4001, "IPC_MSG_ID_ROADREC_ENCODING_START"},
      {4051, "IPC_MSG_ID_ROADREC_ENCODING_ISP_SET"},
      {4061, "IPC_MSG_ID_ROADREC_TIMER"},
      {4063, "IPC_MSG_ID_ROADUI_LCD_ON_OFF_TEST"},
      {4064, "IPC_MSG_ID_ROADREC_TEST_AUDIO_DUMP"},
      {5001, "IPC_MSG_ID_WIFI_FILE_SEND"},
      {7007, "IPC_MSG_ID_HTTP_RESULT"},
      {8000, "IPC_MSG_ID_STREAMER_STARTLIVE"},
      {8004, "IPC_MSG_ID_STREAMER_CHANGEVODTRACK"},
      {9003, "IPC_MSG_ID_ROADLINK_CONNECT_RECONFIG"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(IpcMsgIdName(c.id), c.name) << c.id;
    EXPECT_TRUE(IpcMsgIdKnown(c.id)) << c.id;
  }
}

// An id between the ends of a queue's range can still have no name: 1114 lies between 1001 and
// 1207, yet it gives the unknown name. The result is a real string here, not null.
TEST(IpcIdName, NumbersWithoutANameGiveTheUnknownName) {
  const int32_t ids[] = {0, -1, 1000, 1114, 1124, 1210, 2009, 2103, 3030, 4040, 4060, 5000, 6001, 7000, 9000};
  for (int32_t id : ids) {
    EXPECT_STREQ(IpcMsgIdName(id), "IPC_MSG_ID_UNKNOWN") << id;
    EXPECT_FALSE(IpcMsgIdKnown(id)) << id;
  }
}

TEST(IpcIdName, EveryNameIsUniqueAndCarriesTheQueuePrefix) {
  std::set<std::string> names;
  int count = 0;
  for (int32_t id = 0; id < 10000; ++id) {
    if (!IpcMsgIdKnown(id)) continue;
    ++count;
    const std::string name = IpcMsgIdName(id);
    // insert reports false when the name is already in the set, so two ids that share a name fail
    // here.
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(name.rfind("IPC_MSG_ID_", 0), 0u) << name;
    // Every named id lies in the range of the queue that reads it.
    EXPECT_TRUE(IpcIdInQueue(IpcQueueOfId(id), id)) << id;
  }
  // The sweep stops at 9999, so a named id of 10000 or more would need a larger loop bound to be
  // counted.
  EXPECT_EQ(count, IpcMsgIdCount());
}

// The rows probe both ends of a range and the ids just outside. Queue 1000 takes 4051 and queue
// 2000 takes 4063, so queue 4000 accepts 4062 and 4064 but refuses 4063. Queue 8000 is the one
// that accepts its own number as an id.
TEST(IpcIdRange, OnlyExceptionsAre4051And4063) {
  struct Case {
    int32_t type;
    int32_t id;
    bool in;
  };
  const Case cases[] = {
      {1000, 1000, false}, {1000, 1001, true},  {1000, 1207, true},  {1000, 1208, false},
      {1000, 4051, true},  {1000, 4050, false}, {1000, 4063, false},
      {2000, 2000, false}, {2000, 2001, true},  {2000, 2106, true},  {2000, 2107, false},
      {2000, 4063, true},  {2000, 4051, false},
      {3000, 3000, false}, {3000, 3001, true},  {3000, 3031, true},  {3000, 3032, false},
      {4000, 4000, false}, {4000, 4001, true},  {4000, 4062, true},  {4000, 4063, false},
      {4000, 4064, true},  {4000, 4065, false},
      {5000, 5000, false}, {5000, 5001, true},  {5000, 5002, false},
      {7000, 7000, false}, {7000, 7001, true},  {7000, 7010, true},  {7000, 7011, false},
      {8000, 7999, false}, {8000, 8000, true},  {8000, 8004, true},  {8000, 8005, false},
      {9000, 9000, false}, {9000, 9001, true},  {9000, 9004, true},  {9000, 9005, false},
      {6000, 6001, false}, {0, 1001, false},    {-1, 1001, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IpcIdInQueue(c.type, c.id), c.in) << c.type << " " << c.id;
}

// The result 0 means that no queue reads the id, as for 1208, one past the end of queue 1000.
TEST(IpcIdRange, QueueOfAnId) {
  struct Case {
    int32_t id;
    int32_t type;
  };
  const Case cases[] = {
      {1001, 1000}, {4051, 1000}, {2050, 2000}, {4063, 2000}, {3001, 3000}, {4001, 4000},
      {4064, 4000}, {5001, 5000}, {7010, 7000}, {8000, 8000}, {9004, 9000}, {1208, 0},
      {6001, 0},    {0, 0},       {-5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IpcQueueOfId(c.id), c.type) << c.id;
}

TEST(IpcIdEnum, ValuesMatchTheNames) {
  EXPECT_EQ(IPC_MSG_ID_ROADCTL_ENCODING_ALIVE, 1111);
  EXPECT_EQ(IPC_MSG_ID_STREAMER_STARTLIVE, IPC_MSG_TYPE_STREAMER);
  EXPECT_STREQ(IpcMsgIdName(IPC_MSG_ID_ROADUI_PLAYER_UPDATE), "IPC_MSG_ID_ROADUI_PLAYER_UPDATE");
  EXPECT_STREQ(IpcMsgTypeName(IPC_MSG_TYPE_STREAMER), "IPC_MSG_TYPE_STREAMER");
  EXPECT_STREQ(IpcMsgTypeName(6000), "IPC_MSG_TYPE_UNKNOWN");
}

}  // namespace

#include "common/process.h"

namespace {

TEST(ProcessTable, FindsEachProgramByName) {
  struct Case {
    const char* program;
    const char* ipc_name;
    int32_t key;
  };
  const Case cases[] = {
      {"roadctl", "RoadCtl", 43214321}, {"roadrec", "RoadRec", 67896789},
      {"roadplay", "RoadPlay", 54325432}, {"roadui", "RoadUi", 98769876},
      {"roadlink", "RoadLink", 0},
  };
  for (const Case& c : cases) {
    const BB_PROCESS_INFO* p = FindProcess(c.program);
    // ASSERT leaves the test on a missing program, because the next checks dereference p.
    ASSERT_NE(p, nullptr) << c.program;
    EXPECT_STREQ(p->ipcName, c.ipc_name);
    EXPECT_EQ(p->privateKey, c.key);
  }
  // The match covers the whole name: neither a shorter prefix nor a longer string finds roadctl.
  EXPECT_EQ(FindProcess("road"), nullptr);
  EXPECT_EQ(FindProcess("roadctlx"), nullptr);
  EXPECT_EQ(FindProcess(""), nullptr);
  EXPECT_EQ(FindProcess(nullptr), nullptr);
  EXPECT_EQ(FindProcess(kProgRoadCtl)->ipcMode, 1);
}

}  // namespace
