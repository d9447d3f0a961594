// The waited requests and the settings, network and lane-line endpoints:
// what reaches the controller and what the phone gets back.
#include <algorithm>
#include <regex>

#include "common/ipc_ids.h"
#include "common/records_net.h"
#include "net_fixture.h"
#include "roadrec/record_net.h"
#include "test_support.h"

namespace nettest {
namespace {

using NetRequestTest = NetTest;

DeviceInfoRecord Info() {
  DeviceInfoRecord r;
  memset(&r, 0, sizeof r);
  snprintf(r.name, sizeof r.name, "RoadCam");
  snprintf(r.company, sizeof r.company, "Maker");
  snprintf(r.model, sizeof r.model, "TZ84");
  snprintf(r.version, sizeof r.version, "1.0.3");
  snprintf(r.osversion, sizeof r.osversion, "4.9");
  // A reader looking for the end of the text would run on into the next field, so the expected
  // "2222" shows that the field's width is respected.
  memcpy(r.vchannels, "2222", 4);  // fills its field: no NUL
  snprintf(r.protocol, sizeof r.protocol, "2");
  snprintf(r.macaddress, sizeof r.macaddress, "00:11:22:33:44:55");
  snprintf(r.speedcamver, sizeof r.speedcamver, "db7");
  snprintf(r.ssid, sizeof r.ssid, "MYAP_car");
  snprintf(r.netpasswd, sizeof r.netpasswd, "wifi-pass-1");
  return r;
}

// The values are picked to show their conversion on the factory page: a voltage of 1234 is in
// hundredths and prints as 12.3, a gpsstatus of 2 prints as ON, and -3 must keep its sign.
DeviceStatusRecord Status() {
  DeviceStatusRecord r;
  memset(&r, 0, sizeof r);
  r.recmode = 1;
  r.gpsstatus = 2;
  r.voltage = 1234;
  r.temperature = 41;
  r.g_sensor_x = -3;
  r.g_sensor_y = 5;
  r.g_sensor_z = 98;
  r.rearcam = 1;
  r.degree = 270;
  snprintf(r.speedcamver, sizeof r.speedcamver, "db7");
  snprintf(r.ssid, sizeof r.ssid, "MYAP_car");
  r.drivemode = 0;
  return r;
}

TEST_F(NetRequestTest, WaitedRequestsAnswerFromTheControllersRecord) {
  LdwsCalibration lane = {1920, 1080, 500, 900, 960};
  // A width of 0 makes the record unusable: the controller answers in time, but the phone still
  // gets 400.
  LdwsCalibration flat = {0, 1080, 500, 900, 960};
  OnRequest(IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION, {AnswerRecord(IPC_MSG_ID_HTTP_DEVICE_INFO, Info())});
  OnRequest(IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS, {AnswerRecord(IPC_MSG_ID_HTTP_DEVICE_STATUS, Status())});
  StartServer();
  Verify();
  struct Case {
    const char* target;
    int posted;       // 0: nothing
    Answers answer;   // set before the request, when given
    long status;
    std::string body;  // exact, or a regular expression when it starts with '^'
  } cases[] = {
      {"/getinformation", IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION, {}, 200,
       "{\"name\":\"RoadCam\",\"company\":\"Maker\",\"model\":\"TZ84\",\"version\":\"1.0.3\",\"osversion\":\"4.9\","
       "\"vchannels\":\"2222\",\"protocol\":\"2\",\"macaddress\":\"00:11:22:33:44:55\",\"speedcamver\":\"db7\","
       "\"ssid\":\"MYAP_car\",\"netpasswd\":\"wifi-pass-1\"}"},
      {"/getstatus", IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS, {}, 200,
       "{\"recmode\":1,\"gpsstatus\":2,\"voltage\":1234,\"temperature\":41,\"g_sensor_x\":-3,\"g_sensor_y\":5,"
       "\"g_sensor_z\":98,\"rearcam\":1,\"degree\":270,\"speedcamver\":\"db7\",\"ssid\":\"MYAP_car\","
       "\"drivemode\":0}"},
      {"/getstatusfactory", IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS, {}, 200,
       "^<html>\n<head>\n<style> .largefont \\{ font-size: xx-large; \\} </style>\n</head>\n<body>\n"
       "<p class=\"largefont\"> TIME       : [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} </p>\n"
       "<p class=\"largefont\"> GPS        : ON </p>\n"
       "<p class=\"largefont\"> G-SENSOR   : -3, 5, 98 </p>\n"
       "<p class=\"largefont\"> REAR CAM   : ON </p>\n"
       "<p class=\"largefont\"> VOLTAGE    : 12.3 </p>\n"
       "<p class=\"largefont\"> TEMPERATURE: 41 </p>\n</body>\n</html>\n$"},
      {"/ldwslineget", IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_GET,
       {AnswerRecord(IPC_MSG_ID_HTTP_LDWS_CALIBRATION, lane)}, 200,
       "{\"width\":1920,\"height\":1080,\"horizon-y\":500,\"bonnet-y\":900,\"center-x\":960}"},
      {"/ldwslineget", IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_GET,
       {AnswerRecord(IPC_MSG_ID_HTTP_LDWS_CALIBRATION, flat)}, 400, ""},
      {"/ldwslineset?width=1280&height=720&horizon-y=300&bonnet-y=600", IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_SET, {},
       200, ""},
      {"/ldwslineset?width=1280&horizon-y=300", 0, {}, 400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // An empty answer leaves the registered one in place, so /ldwslineset gets the DONE from
    // SetUp. Passing the empty list on to OnRequest would silence the request instead.
    if (!c.answer.empty()) OnRequest(c.posted, c.answer);
    ClearReceived();
    phone::Reply r = phone().Get(c.target);
    EXPECT_EQ(r.status, c.status) << r.body;
    // The factory page holds the current time and can only be matched by a pattern. For an empty
    // expected body, index 0 reads as the NUL, so the exact comparison is used.
    if (c.status == 200 && c.body[0] == '^') {
      EXPECT_TRUE(std::regex_match(r.body, std::regex(c.body))) << r.body;
    } else if (c.status == 200) {
      EXPECT_EQ(r.body, c.body);
    }
    if (c.posted) {
      ASSERT_TRUE(WaitReceived(1));
      EXPECT_EQ(Received()[0].id, c.posted);
    }
    if (!c.posted) {
      // Shows that the refused request posted nothing: messages keep their order, so one from it
      // would stand at index 0 ahead of the signal.
      EXPECT_EQ(phone().Get("/sendsignal").status, 200);
      ASSERT_TRUE(WaitReceived(1));
      EXPECT_EQ(Received()[0].id, IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL) << "nothing went before it";
    }
  }
  // The lane lines as set; the missing key is 0.
  ClearReceived();
  // horizon-y and center-x may be left out, whereas the last table case, which lacks height, is
  // refused.
  ASSERT_EQ(phone().Get("/ldwslineset?width=1280&height=720&bonnet-y=600").status, 200);
  ASSERT_TRUE(WaitReceived(1));
  Got set = Received()[0];
  // Five integers of 4 bytes each.
  ASSERT_EQ(set.size, 20);
  LdwsCalibration sent = set.As<LdwsCalibration>();
  EXPECT_EQ(sent.width, 1280);
  EXPECT_EQ(sent.height, 720);
  EXPECT_EQ(sent.horizon, 0);
  EXPECT_EQ(sent.bonnet, 600);
  EXPECT_EQ(sent.center, 0);
}

// The wait is cut from the 30 seconds of SetUp to 1, since each of the five requests has to run
// into it. Four ids are enough because /getstatusfactory asks for the same status record as
// /getstatus.
TEST_F(NetRequestTest, NoAnswerInTimeFailsTheRequest) {
  RECORD_NET_SetAnswerWaitSeconds(1);
  for (int id : {IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION, IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS,
                 IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_GET, IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_SET})
    Silent(id);
  StartServer();
  Verify();
  for (const char* target :
       {"/getinformation", "/getstatus", "/getstatusfactory", "/ldwslineget", "/ldwslineset?width=1&height=1"}) {
    SCOPED_TRACE(target);
    CaptureStdout out;
    EXPECT_EQ(phone().Get(target).status, 400);
    const std::string t(target);
    // The log names the path without its query, so "/ldwslineset?width=1&height=1" is looked for
    // as "/ldwslineset".
    EXPECT_EQ(CountLines(out.Take(), "[HTTP] " + t.substr(0, t.find('?')) + " error!"), 1);
  }
}

TEST_F(NetRequestTest, GetConfigurationStopsRecordingFirst) {
  NETDEVICE_CONFIG cfg;
  // Filling with 0xff makes each integer -1, the value of a setting that is not given. The two
  // texts are zeroed again so that no 0xff stays behind them.
  memset(&cfg, 0xff, sizeof cfg);
  cfg.osd = 1;
  cfg.daw_alert = 7;
  memset(cfg.time, 0, sizeof cfg.time);
  memset(cfg.date, 0, sizeof cfg.date);
  snprintf(cfg.time, sizeof cfg.time, "12:34:56");
  snprintf(cfg.date, sizeof cfg.date, "2026/12/27");
  OnRequest(IPC_MSG_ID_ROADCTL_NETWORK_GET_CONFIGURATION, {AnswerRecord(IPC_MSG_ID_HTTP_CONFIGURATION, cfg)});
  StartServer();
  Verify();
  ASSERT_EQ(RECORD_NET_GetRecording(), 2) << "the state starts at 2";
  phone::Reply r = phone().Get("/getconfiguration");
  ASSERT_EQ(r.status, 200);
  // The order matters: the stop, with 0 as its value, has to be posted and answered before the
  // configuration is asked for. Only then does the state go from 2 to 0, which is why the second
  // request below skips the stop.
  EXPECT_EQ(ReceivedIds(), (std::vector<int>{IPC_MSG_ID_ROADCTL_NETWORK_RECORD_STOP_REQUEST,
                                             IPC_MSG_ID_ROADCTL_NETWORK_GET_CONFIGURATION}));
  EXPECT_EQ(Received()[0].size, 4);
  EXPECT_EQ(Received()[0].Int(), 0);
  EXPECT_EQ(RECORD_NET_GetRecording(), 0);
  // rfind with position 0 can match at the start only, so this checks how the body begins.
  EXPECT_EQ(r.body.rfind("{\"osd\":1,\"osda\":-1,\"speakervolume\":-1,", 0), 0u) << r.body;
  EXPECT_NE(r.body.find("\"am_pm\":-1,\"time\":\"12:34:56\",\"date\":\"2026/12/27\",\"summer_time\":-1,"),
            std::string::npos)
      << r.body;
  EXPECT_NE(r.body.find(",\"time_alarm\":-1,\"daw_alert\":7}"), std::string::npos) << r.body;
  EXPECT_EQ(std::count(r.body.begin(), r.body.end(), ':'), 52 + 2) << "52 keys and the time's two colons";
  // Stopped already: no stop request again.
  ClearReceived();
  ASSERT_EQ(phone().Get("/getconfiguration").status, 200);
  EXPECT_EQ(ReceivedIds(), std::vector<int>{IPC_MSG_ID_ROADCTL_NETWORK_GET_CONFIGURATION});
}

// An unanswered stop ends the request with 400 before the configuration is asked for. The state
// stays 2, because nothing confirmed that recording ended.
TEST_F(NetRequestTest, GetConfigurationEndsWhenTheStopIsNotAnswered) {
  RECORD_NET_SetAnswerWaitSeconds(1);
  Silent(IPC_MSG_ID_ROADCTL_NETWORK_RECORD_STOP_REQUEST);
  StartServer();
  Verify();
  EXPECT_EQ(phone().Get("/getconfiguration").status, 400);
  EXPECT_EQ(ReceivedIds(), std::vector<int>{IPC_MSG_ID_ROADCTL_NETWORK_RECORD_STOP_REQUEST});
  EXPECT_EQ(RECORD_NET_GetRecording(), 2);
}

TEST_F(NetRequestTest, SetConfigurationSendsOnlyTheGivenKeys) {
  StartServer();
  Verify();
  CaptureStdout out;
  EXPECT_EQ(phone().Get("/setconfiguration?osd=1").status, 400) << "refused while recording";
  EXPECT_EQ(CountLines(out.Take(), "Recording Now! Stop recording first!"), 1);
  // State 0 lets the settings through; the attempt above was made in the recording state and
  // posted nothing, so the two requests below are the first in the log.
  RECORD_NET_SetRecording(0);
  ASSERT_EQ(phone().Get("/setconfiguration?osd=1").status, 200);
  ASSERT_EQ(phone().Get("/setconfiguration?time=08:15:00&daw_alert=2&speakervolume=x").status, 200);
  // No answer is registered for this id and the phone still got its 200, so the request does not
  // wait for the controller. Its messages may therefore arrive after the reply.
  ASSERT_TRUE(WaitReceived(2));
  std::vector<Got> got = Received();
  ASSERT_EQ(got[0].id, IPC_MSG_ID_ROADCTL_NETWORK_SET_CONFIGURATION);
  ASSERT_EQ(got[0].size, 264);
  NETDEVICE_CONFIG only = got[0].As<NETDEVICE_CONFIG>();
  EXPECT_EQ(only.osd, 1);
  const int32_t* ints = reinterpret_cast<const int32_t*>(&only);
  // The 264 bytes are read as 66 integers. Index 0 is osd, and 37 to 52 are left out because time
  // and date lie there; a text that is not given is all zeros and not -1, as the comparisons below
  // check.
  for (int i = 1; i < 37; ++i) EXPECT_EQ(ints[i], -1) << "integer " << i;
  for (int i = 53; i < 66; ++i) EXPECT_EQ(ints[i], -1) << "integer " << i;
  NETDEVICE_CONFIG none = {};
  EXPECT_EQ(memcmp(only.time, none.time, sizeof only.time), 0);
  EXPECT_EQ(memcmp(only.date, none.date, sizeof only.date), 0);
  NETDEVICE_CONFIG two = got[1].As<NETDEVICE_CONFIG>();
  EXPECT_EQ(two.osd, -1);
  EXPECT_STREQ(two.time, "08:15:00");
  EXPECT_EQ(two.daw_alert, 2);
  EXPECT_EQ(two.speakervolume, -1) << "not a number: not set";
}

// Passwords of 8 to 47 characters and names of up to 47 are taken. The message of 96 bytes has 48
// for each text, so 47 characters still leave room for a closing NUL, and the name with 48 is
// refused.
TEST_F(NetRequestTest, SetNetworkForwardsValidCredentials) {
  StartServer();
  Verify();
  const std::string id47(47, 'n'), id48(48, 'n');
  struct Case {
    const char* what;
    std::string query;
    bool taken;
  } cases[] = {
      {"7-character password", "id=car&password=1234567", false},
      {"8-character password", "id=car&password=12345678", true},
      {"47-character name", "id=" + id47 + "&password=87654321", true},
      {"48-character name", "id=" + id48 + "&password=87654321", false},
      {"no name", "password=12345678", false},
      {"47-character password", "id=car&password=" + std::string(47, 'p'), true},
  };
  RECORD_NET_SetRecording(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReceived();
    CaptureStdout out;
    EXPECT_EQ(phone().Get("/setnetwork?" + c.query).status, c.taken ? 200 : 400);
    std::string log = out.Take();
    EXPECT_EQ(log.find("password="), std::string::npos) << log;
    // "1234567" is also the start of "12345678", so these three strings cover the passwords of all
    // the cases. Neither a taken nor a refused request may write one to the log.
    for (const char* secret : {"1234567", "87654321", "ppppppp"}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
    if (c.taken) {
      ASSERT_TRUE(WaitReceived(1));
      Got g = Received()[0];
      EXPECT_EQ(g.id, IPC_MSG_ID_ROADCTL_NETWORK_SET_NETCONFIGURATION);
      ASSERT_EQ(g.size, 96);
      NETDEVICE_NETCONFIG n = g.As<NETDEVICE_NETCONFIG>();
      NETDEVICE_NETCONFIG want;
      memset(&want, 0, sizeof want);
      const std::string q = c.query;
      // Cuts the expected texts out of the query: in "id=car&password=12345678" the "&" is at 6,
      // so 3 characters from position 3 give "car", and 9 is the length of "password=". This
      // relies on the taken cases beginning with "id=".
      const std::string idv = q.substr(3, q.find('&') - 3);
      const std::string pw = q.substr(q.find("password=") + 9);
      memcpy(want.ssid, idv.data(), idv.size());
      memcpy(want.password, pw.data(), pw.size());
      // Compares all 96 bytes, so leftover data behind a text would be noticed as well.
      EXPECT_EQ(memcmp(&n, &want, sizeof n), 0) << "NUL-padded";
      EXPECT_NE(log.find(idv), std::string::npos) << "the log names the access point";
    } else {
      EXPECT_EQ(CountLines(log, "Invalid access point name or password"), 1) << log;
    }
  }
  // The same credentials that were taken in state 0 are refused in state 2.
  RECORD_NET_SetRecording(2);
  EXPECT_EQ(phone().Get("/setnetwork?id=car&password=12345678").status, 400);
}

// No SetRecording(0) is needed first, in contrast to /setconfiguration and /setnetwork. The six
// texts travel in the same record type that /getinformation reads, and a field the query cannot
// fill, such as ssid, goes out empty.
TEST_F(NetRequestTest, SetInformationPostsTheSixTexts) {
  StartServer();
  Verify();
  ASSERT_EQ(phone().Get("/setinformation?name=Cam&company=Co&model=TZ84&version=2&osversion=4.9&protocol=3").status,
            200);
  ASSERT_TRUE(WaitReceived(1));
  Got g = Received()[0];
  EXPECT_EQ(g.id, IPC_MSG_ID_ROADCTL_NETWORK_SET_INFORMATION);
  ASSERT_EQ(g.size, 340);
  DeviceInfoRecord r = g.As<DeviceInfoRecord>();
  EXPECT_STREQ(r.name, "Cam");
  EXPECT_STREQ(r.model, "TZ84");
  EXPECT_STREQ(r.protocol, "3");
  EXPECT_EQ(r.ssid[0], 0);
}

}  // namespace
}  // namespace nettest
