// The control socket's answers to a fixed table of commands, good and bad
// forms of every command, compared byte for byte with the answers recorded
// in data/ctl_answers.txt. Each command goes on a connection of its own, as
// `boardsim ctl` sends it. Only what depends on the clock or the process
// (times, the clock chip's time, pids, the root folder) is masked.
//
// After a deliberate change of an answer, record the table again:
//   CTL_ANSWERS_RECORD=1 tests/sim_test --gtest_filter='CtlAnswers*'
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_file.h"
#include "sim/control.h"
#include "sim_fixture.h"

namespace {

// Plays the table below against one started board, top to bottom, and gathers one string per
// entry: the socket's answer for a command, or "written" / "not written" for an entry that starts
// with "write ". Answers pass through Mask before they are stored, so that two runs can give the
// same text. The gathered list then goes one of two ways: into the answers file, or up against
// what Recorded reads back from it. The two lists are matched by position alone, so there must be
// exactly one single-line answer per entry, in table order.
const char kAnswersFile[] = BB_SOURCE_DIR "/sim/tests/data/ctl_answers.txt";

// In the order sent; later commands see the state the earlier ones left.
const char* const kCommands[] = {
    // engine
    "status", "status extra", "leds", "leds x", "watchdog", "watchdog x", "mark", "mark x", "", "   ", "bogus",
    "\"open quote", "reset\"",
    // ignition and supply
    "acc", "acc sideways", "acc pulse 0", "acc pulse x", "acc pulse 600001", "acc off", "status", "acc on",
    "acc pulse 600000", "status", "acc on", "supply", "supply 0", "supply 41", "supply -1", "supply nan", "supply x",
    "supply 13.5", "status", "supply 12.6", "supply dip", "supply dip 0", "supply ramp 12 11", "supply ramp 12 11 0",
    "supply ramp 12.6 12.6 1", "supply dip 20", "wait event \"supply back\" 5",
    // ADC
    "adc1", "adc1 70000", "adc1 -1", "adc4 5", "adc2 -3", "adc2 7", "adc3 2100", "adc3 missing", "adc1 1556",
    "adc1 missing", "status", "supply 12.6", "adc3 0", "adc1 glitch", "adc1 glitch 5 0", "adc2 glitch 9 20",
    "wait file /sys/devices/platform/gpadc_iio/gp2data=7 5",
    // temperature
    "temp", "temp 500", "temp -61", "temp ramp 1 2", "temp ramp 1 2 0", "temp ramp 300 2 1", "temp raw",
    "temp raw a b", "temp 71.5", "temp raw 999", "temp raw \"a b\"", "temp missing", "status", "temp ramp 40 40 100",
    "status", "temp 45",
    // keys
    "key", "key horn short", "key event sideways", "key event hold 0", "key event hold x", "key event down",
    "status", "key event up", "key voice hold 600000", "key voice up", "key wifi down", "key wifi up",
    // GPIO lines
    "gpio", "gpio 228 1", "gpio 5 2", "gpio absent x", "gpio absent", "gpio 300 1", "status", "gpio 300 0",
    "gpio absent 300", "gpio 227 1", "gpio 227 0",
    // rear camera
    "rear", "rear x", "rear plug 1280", "rear plug x", "rear code xyz", "rear code 123456789", "rear boot -1",
    "rear boot 0", "rear plug 1920", "rear plug 2560", "rear code 10", "status",
    "write /sys/devices/platform/n3/sensor_power_en 1", "wait file /sys/devices/platform/n3/status=10 5",
    "rear plug 1920", "wait file /sys/devices/platform/n3/status=40 5", "status",
    "write /sys/devices/platform/n3/status 7", "wait event \"read-only\" 5", "rear unplug", "rear nostatus",
    "rear nopowerfile", "status",
    // board writes to the other device files
    "write /sys/devices/platform/ext-watchdog/interval 600", "wait event \"interval\" 5",
    "write /sys/devices/platform/ext-watchdog/refresh 1", "wait event \"refresh\" 5",
    "write /sys/devices/platform/ext-watchdog/enable 7", "wait event \"enable\" 5", "watchdog",
    "write /sys/devices/platform/led_dimming/mode 3", "wait event \"led_dimming/mode\" 5",
    "write /sys/devices/platform/led_dimming/speed -1", "wait event \"led_dimming/speed\" 5", "leds",
    "write /sys/class/gpio/gpio228/value x", "wait event \"\\\"bad\\\":\\\"x\" 5", "write /sys/class/gpio/gpio200/value 0",
    "wait event \"input line\" 5", "write /sys/class/gpio/gpio205/direction sideways",
    "wait event \"sideways\" 5", "write /sys/class/gpio/unexport 204", "wait event \"unexported\" 5",
    "write /sys/class/gpio/export 204", "wait event \"\\\"result\\\":\\\"exported\\\"\" 5",
    "write /sys/class/gpio/gpio205/value 1", "wait gpio 205=1 5", "leds",
    "write /sys/class/gpio/gpio226/value 1", "wait gpio 226=1 5",
    "write /sys/devices/platform/qj_gpspwr/mode 1", "wait event \"qj_gpspwr\" 5", "status",
    // GPS rail
    "gps off", "gps", "gps on", "gps fix 91 0", "gps fix 37.5 127 30", "gps fix 37.5 127 30 90 2d",
    "gps track /no/such/track.csv", "gps replay", "gps ttff x", "gps ttff 2", "gps coldstart 3601",
    "gps option burst", "gps option burst maybe", "gps option badsum 101", "gps option talker GX",
    "gps option talker GN", "gps option nodate off", "gps search", "gps off", "gps", "gps nopowerfile",
    "gps nopowerfile x", "status",
    // camera scenes
    "camera", "camera 4 static", "camera 0 bright", "camera x static", "camera 0 static", "camera 1 motion",
    "camera 0 moving", "camera 2 dark", "wait file /sim/camera1.scene=motion 1",
    // display panel (no layer written here)
    "display", "display layers", "display layers x", "display shot", "display shot /no/such/folder/shot.jpg",
    "display bogus",
    // camera clips (refused ones: the answers file holds no host path)
    "camera 0 clip", "camera 4 clip off", "camera 0 clip relative.y4m", "camera 0 clip /nonexistent/clip.y4m",
    // published ports (none listens here)
    "net", "net x",
    // card write faults
    "card 3 writefault EIO", "card 1", "card 1 writefault", "card 1 writefault EIO", "card 2 writefault ENOSPC",
    "card 1 writefault slow 5", "card 1 writefault slow 0", "card 1 writefault slow 2001", "card 1 writefault bogus",
    "wait file /sim/card1.writefault=slow 5 1", "card 1 writefault off", "card 2 writefault off",
    // card status word
    "card 1 status", "card 3 status error", "card 1 status bogus", "card 1 status error", "card 2 status ok",
    "card 1 status ok",
    // card slot
    "card", "card new", "card new a size=x", "card new a nokey", "card new ../x", "card new a size=8192",
    "card new a", "card new b fs=exfat table=no label=B", "card info a", "card info b", "card info zzz",
    "card insert zzz", "card insert a", "wait event mmcblk0p1 5", "card insert b", "card info a", "card hold",
    "card hold x", "card release", "card remove",
    "wait event \"remove@/devices/platform/soc/sdc0/mmc_host/mmc0/mmc0:0001/block/mmcblk0\\\",\" 5", "card remove", "card x",
    "card insert b", "card remove",
    // pipeline analysis
    "adas", "adas lane", "adas side 0:1", "adas lane 0:1,500:-2", "adas lane 0:1,x", "adas lane 0:2000",
    "adas stopngo 100:3", "wait file /sim/adas.stopngo=100 3 1", "adas lane off", "adas stopngo off",
    // clock chip and I2C buses
    "rtc", "rtc x", "rtc set", "rtc set 2031-13-01T00:00:00", "rtc set 2031-05-06T07:08:09", "rtc lost", "rtc",
    "rtc absent", "rtc", "rtc present", "rtc raw 31 13", "rtc raw 31 13 06 01 07 08 zz",
    "rtc raw 31 13 06 01 07 08 09", "rtc", "i2c", "i2c x", "i2c fail 2", "i2c fail 2 0x32 0", "i2c fail 2 x",
    "i2c fail 9 0x32", "i2c fail 2 0x32", "i2c fail 3 24 5", "i2c", "i2c fail 2 0x32 off", "i2c fail 3 0x18 off",
    // accelerometer
    "accel", "accel x", "accel none", "accel", "accel DA280S", "accel resetbusy 101", "accel resetbusy 3",
    "accel noise 2", "accel noise x", "accel tempraw 200", "accel tempraw -6", "tilt", "tilt 0 0 x", "tilt 0.1 0 -1",
    "knock", "knock w 1 10", "knock x 1.8 0", "knock x 1.8 100", "shake", "shake 1 2 100", "shake 0.5 600", "accel",
    "accel BMA253",
    // microcontroller
    "micom", "micom x", "micom version 1.2", "micom version 2.34", "micom debug", "micom debug hello",
    "micom silent 0", "micom silent x", "micom badsum 2", "micom short", "micom wrongid", "micom silent",
    "micom nack", "micom nack nothing", "micom nack data", "micom image", "micom image a b", "micom version 1.23",
    // OBD adapter
    "obd", "obd x", "obd script", "obd script /nonexistent.csv", "obd silent a b", "obd fail", "obd line",
    "obd line a b", "obd silent OBD+SRR+BAT", "obd fail OBD+INF+VER", "obd", "obd normal", "obd silent", "obd normal",
    "obd drive", "obd line OBD+SBR+BRP=OK nocr",
    // Wi-Fi dongle
    "wifi", "wifi x", "wifi plug x", "wifi product 1234", "wifi enum -1", "wifi enum x", "wifi addr", "wifi ap",
    "wifi ap name", "wifi interface a/b", "wifi eth0 maybe", "wifi unplug", "wifi product none", "wifi enum 50",
    "wifi ap fail", "wifi ap name OTHER", "wifi interface wlan0", "wifi eth0 on", "status", "wifi plug",
    "wifi product 8179", "wifi enum 800", "wifi ap ok", "wifi interface ra0", "wifi eth0 off", "wifi addr lose",
    // further programs
    "launch", "launch nothing", "launch /mnt/blackbox/bin/nothing -sPLAY",
    // sound card
    "mixer", "mixer x", "mixer remove", "mixer remove nothing", "mixer set lineout volume 32",
    "mixer set lineout volume x", "mixer set lineout volume 24", "mixer remove ADC volume",
    "mixer fail \"ADC input gain control\"", "mixer", "mixer restore ADC volume",
    "mixer restore ADC input gain control", "sound", "sound speed -1", "sound speed 1001", "sound speed x",
    "sound hang maybe", "sound speed 0", "sound hang on", "sound hang off", "sound speed 1", "sound files",
    "wav", "wav relative.wav", "wav /mnt/../x.wav", "wav /mnt/a.wav 0", "wav /mnt/a.wav 10 4001",
    "wav /mnt/a.wav 10 x", "wav /mnt/a.wav 400 440 1", "wav /mnt/blackbox/res/a.wav 400 440",
    "wav /mnt/blackbox/res/b.wav", "wait file /mnt/blackbox/res/b.wav 1",
    // environment
    "env", "env lower x", "env BB_ROOT /", "env 1A x", "env FOO bar", "env FOO baz", "env FOO \"a b\"",
    // waits
    "wait", "wait event x", "wait nothing x 1", "wait gpio 228 1", "wait gpio 228=1 0", "wait gpio 228=0 1",
    "wait gpio x=1 1", "wait gpio 228=2 1", "wait power on 1", "wait power sideways 1", "wait power off 0",
    "wait console nothing 0", "wait call nothing 0", "wait file /sim 1", "wait file relative 1",
    "wait file /nothing 0", "wait file /sys/devices/platform/n3/status=0 1", "wait event \"power on\" 5",
    "wait event x 4000", "wait event x -1", "wait led status off 1", "wait led status on 0", "wait led nothing on 1",
    "wait led gps sideways 1", "wait led gps blink:x 1", "wait led gps blink:0 1", "wait led gps",
    // event lists
    "events 0", "events 1001", "events x", "events 1 2", "events 3", "events", "status", "leds", "watchdog",
    // reset and the end
    "reset now please", "wait power on 5", "status", "reset", "wait power on 5", "shutdown now", "shutdown"};

// Works on a copy and swaps the run's own values for fixed text, first the root folder, then the
// patterns. A key keeps its place and name in the result, so an answer that loses or gains a
// masked key still differs from the record.
std::string Mask(const std::string& answer, const std::string& root) {
  std::string s = answer;
  // Searches from the start again after each replacement until no root is left. This ends only
  // because "<root>" does not contain the root path itself; root must not be empty, since an empty
  // string is found at every turn.
  for (size_t at; (at = s.find(root)) != std::string::npos;) s.replace(at, root.size(), "<root>");
  // The quotes around the group make it match whole keys: "left" does not catch the tail of
  // "grace_left", which is listed on its own. A value such as "t":12.345 becomes "t":0, and a
  // minus sign is taken along. A value that is no bare number, such as null or a quoted string, is
  // left as it is and still compared. A new answer key that holds a running time has to be added
  // here, or the comparison fails from run to run.
  static const std::regex kClock(
      "\"(t|since|grace_left|left|force_in|changed|supercap_left|boot_in|ended_user|ended_sys|mode_written|speed_written|for_s)\":-?[0-9.]+");
  // Whole numbers only, with the sign, so a pid of -1 is masked just like a real one.
  static const std::regex kProcess("\"(pid|program_group)\":-?[0-9]+");
  // $1 puts the matched key back, so only the number is lost.
  s = std::regex_replace(s, kClock, "\"$1\":0");
  // The clock chip's time runs with the host clock.
  static const std::regex kChipTime("\"time\":\"[0-9T:-]+\"");
  // Takes the whole quoted value, but only if it is built of digits, T, colons and hyphens:
  // "2031-05-06T07:08:09" is masked, while a word in its place would stay and be compared.
  s = std::regex_replace(s, kChipTime, "\"time\":\"<time>\"");
  return std::regex_replace(s, kProcess, "\"$1\":0");
}

// Reads back what the recording branch of the test writes: a "> command" line, then the answer
// line. Only the answers are returned, so the command lines in the file serve the reader and are
// not compared. A file that cannot be opened gives an empty list, which the size check in the test
// then reports.
std::vector<std::string> Recorded() {
  std::vector<std::string> answers;
  std::ifstream in(kAnswersFile);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 2, "> ") != 0 && line != ">") answers.push_back(line);
  return answers;
}

using CtlAnswers = simtest::SimBoardTest;

// One board serves the whole table, so an entry moved, added or removed can change the answers of
// those after it. Such a change needs a new recording even if no answer was meant to change.
TEST_F(CtlAnswers, EveryCommandAnswersAsRecorded) {
  Start();
  std::vector<std::string> got;
  for (const char* line : kCommands) {
    std::string answer;
    // These entries go straight to the device file, not over the socket. In the table each is
    // followed by a wait, because the simulator takes notice of the write in its own time and the
    // next answer would otherwise depend on who is faster.
    if (strncmp(line, "write ", 6) == 0) {
      // write PATH TEXT: a board program's write, not a command.
      std::string path = std::string(line + 6), text = path.substr(path.find(' ') + 1);
      // The text is copied out before the path is cut, as both come from the same string. "write
      // /sys/devices/platform/n3/status 7" gives the path up to "status" and the text "7". An
      // entry needs a space between path and text: without one, erase gets npos and throws.
      path.erase(path.find(' '));
      // The outcome takes the entry's place in the list, which keeps got[i] in step with
      // kCommands[i].
      got.push_back(BoardWriteText(path, text + "\n") == 1 ? "written" : "not written");
      continue;
    }
    // A refused command still counts as 1 here, since it did get an answer; anything else means
    // that no answer came back. The test stops then, because a gap would shift the later answers
    // against the record.
    ASSERT_EQ(sim::ControlRequest(b().root(), line, &answer, 15000), 1) << line;
    // Masked before both recording and comparing, so the file holds masked text and the two sides
    // meet in the same form.
    answer = Mask(answer, b().root());
    // Compares three letters without a space, so that the bare "gps" is covered as well as "gps
    // on" and the rest.
    if (strncmp(line, "gps", 3) == 0) {
      // The receiver sends on its own clock, and its state follows the ticks.
      static const std::regex kSent("\"(sentences|dropped|other_bytes)\":[0-9]+");
      static const std::regex kState("\"state\":\"[a-z]+\"");
      // Applied to the gps commands' own answers only. For these the table checks that the
      // counters and the state are present, not what they are.
      answer = std::regex_replace(std::regex_replace(answer, kSent, "\"$1\":0"), kState, "\"state\":\"<state>\"");
    }
    got.push_back(answer);
  }
  const char* record = getenv("CTL_ANSWERS_RECORD");
  // Looks at the first character alone: unset, empty or "0" means compare.
  if (record && *record == '1') {
    std::ofstream out(kAnswersFile);
    // Writes the two-line form that Recorded expects. An answer with a line break in it would be
    // read back as two.
    for (size_t i = 0; i < got.size(); ++i) out << "> " << kCommands[i] << "\n" << got[i] << "\n";
    // Catches a file that could not be opened, for example when the source folder is read-only.
    // The return that follows means a recording run compares nothing and passes on the write
    // alone.
    ASSERT_TRUE(out.good()) << kAnswersFile;
    return;
  }
  std::vector<std::string> want = Recorded();
  // Must be fatal: the loop below indexes want by got's size and would run past its end if the
  // file held fewer answers. It notices entries added or removed, but not a table of the same
  // length in another order.
  ASSERT_EQ(want.size(), got.size()) << kAnswersFile << " holds another table: record it again";
  // Not fatal, so one run lists every answer that differs, each with its command.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "> " << kCommands[i];
}

}  // namespace
