// The GPS receiver: its supply (line 226 with the rail file qj_gpspwr/mode)
// and its serial line, a pseudo-terminal whose slave "/dev/ttyS4" links to.
// The simulator keeps the slave open itself (a master reads EIO once no
// slave is open) and sets it raw without echo. While powered the receiver
// searches for `ttff` seconds (RMC "V", GSA 1, weak GSV), then sends its
// source's sentences: each second RMC, GSA, GSV in that order, one sentence
// a write, 20 ms or more apart. What the board writes is read as UBX.
//   gps                                   state, power, sentences sent, UBX received
//   gps nopowerfile                       the board has no rail file (the line alone decides)
//   gps fix LAT LON [KMH COURSE] [2d|3d]  a fixed position (3d)
//   gps track FILE.csv [loop]             a track ("seconds,lat,lon,kmh,course,fix") from now on
//   gps replay FILE.nmea [loop]           a recorded file as it is, paced by its RMC seconds
//   gps search | gps off                  never a fix | silent
//   gps ttff S | gps coldstart S          search after power-on (3) / after a CFG-RST (30)
//   gps option burst|nodate [on|off]      a second's sentences in one write / RMC without date
//   gps option badsum P                   P % of the sentences with a bad checksum
//   gps option talker GP|GN
// Events "gps": power, source, state, ubx.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <random>
#include <sstream>

#include "board/board_clock.h"
#include "board/host_file.h"
#include "device.h"
#include "sim/nmea.h"
#include "sim_log.h"

namespace sim {

namespace {

// Plays a GPS receiver behind a pseudo-terminal. Each Tick first reads what the board wrote, then
// settles power and state, builds the next second's sentences into queue_ when it is due, and
// sends from that queue no faster than kGapS allows. Commands change source, options and delays
// under the board's lock, and the next Tick works with them. Sentences are made from a position in
// PushPoint or, for a replay, taken from the file's lines. A CFG-RST among the board's bytes moves
// search_until_, which puts the receiver back to searching without a power cycle.
constexpr char kPort[] = "/dev/ttyS4";
constexpr double kGapS = 0.020;  // between two writes
// Longest UBX payload accepted. The length field can claim up to 65535 bytes, so without a limit
// one damaged header would make the parser wait and swallow the good messages behind it.
constexpr size_t kUbxMax = 512;

// kSearch still sends sentences, without a fix; kOff sends nothing although the receiver has
// power.
enum class Source { kSearch, kOff, kFix, kTrack, kReplay };

const char* SourceName(Source s) {
  switch (s) {
    case Source::kSearch: return "search";
    case Source::kOff: return "off";
    case Source::kFix: return "fix";
    case Source::kTrack: return "track";
    case Source::kReplay: return "replay";
  }
  return "?";
}

// The body of a framed sentence ("$" body "*hh\r\n"), or "".
std::string BodyOf(const std::string& sentence) {
  size_t star = sentence.rfind('*');
  if (sentence.empty() || sentence[0] != '$' || star == std::string::npos) return "";
  return sentence.substr(1, star - 1);
}

// Empty fields are kept, so the positions hold: "a,,b" gives three fields, and an empty body gives
// one empty field.
std::vector<std::string> SplitFields(const std::string& body) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : body) {
    if (c == ',') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  f.push_back(cur);
  return f;
}

std::string JoinFields(const std::vector<std::string>& f) {
  std::string s;
  for (size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + f[i];
  return s;
}

// The sentence with field n replaced.
std::string WithField(const std::string& sentence, size_t n, const std::string& value) {
  // Field 0 is the talker with the sentence type, so the data fields count from 1. The sentence is
  // framed again afterwards because its checksum no longer fits the changed body.
  std::vector<std::string> f = SplitFields(BodyOf(sentence));
  // A sentence too short for field n, or one that BodyOf could not unframe, goes back unchanged.
  if (n >= f.size()) return sentence;
  f[n] = value;
  return NmeaFrame(JoinFields(f));
}

// hhmmss of an RMC line as seconds of the day, or -1.
int RmcSecond(const std::string& line) {
  size_t at = line.find("RMC,");
  if (at == std::string::npos) return -1;
  // atoi stops at the decimal point: "123519.00" gives 123519, that is 12 * 3600 + 35 * 60 + 19 =
  // 45319.
  int hms = atoi(line.c_str() + at + 4);
  if (hms < 0 || hms > 235959) return -1;
  return hms / 10000 * 3600 + hms / 100 % 100 * 60 + hms % 100;
}

class Gps : public Device {
 public:
  using Device::Device;
  // Removes the "/dev/ttyS4" link along with the descriptors, so it does not point to a terminal
  // that is gone.
  ~Gps() override { ClosePty(); }

  void Start() override {
    board_.AddWatch("/sys/devices/platform/qj_gpspwr");
    OpenPty();
  }

  bool OnWrite(const std::string& path, const std::string& text) override {
    if (path != kGpsPowerFile) return false;
    // The text is trimmed because a shell's echo ends it with a newline; "1\n" has to compare
    // equal to "1".
    std::string v = Trim(text);
    TakeAttrWrite(board_, path, text, v == "0" || v == "1", &mode_);
    return true;
  }

  void ResetOutputs() override {
    // Skipped after "gps nopowerfile", which removed the rail file. mode_ is reset in either case,
    // but Powered does not look at it then.
    if (!nopower_) board_.WriteSim(kGpsPowerFile, "0\n");
    mode_ = "0";
  }

  // Sentences still waiting belong to the old session and must not go out after the next power-on.
  void PowerOff() override { queue_.clear(); }

  void Tick(double now) override {
    // Runs even without power, so the board's bytes are drained and counted. A CFG-RST handled
    // here is judged by powered_ as the last Tick left it.
    ReadBoardWrites(now);
    bool powered = Powered();
    // Acts on the change only: one event for each switch, and the search time is set once instead
    // of being pushed on by each Tick.
    if (powered != powered_) {
      powered_ = powered;
      Json f;
      f.Set("what", "power").Set("on", powered);
      board_.Emit("gps", std::move(f));
      queue_.clear();
      if (powered) {
        // A receiver that starts fresh: nothing old waits on the line.
        if (slave_ >= 0) tcflush(slave_, TCIFLUSH);
        search_until_ = now + ttff_s_;
        // Due at once, so the first searching sentences are built in this same Tick.
        next_second_ = now;
        replay_at_ = 0;
      }
    }
    // Called on each Tick; SetState drops repeats. The order of the tests matters: a source that
    // is off reads "silent" even while the search time still runs.
    SetState(!powered ? "off" : source_ == Source::kOff ? "silent" : Searching(now) ? "searching" : "sending");
    if (!powered) return;
    if (now >= next_second_) {
      double gap = BuildSecond(now);
      // Keeps to the schedule after a small delay but does not catch up after a long one. With a
      // gap of 1 due at 10.0, a Tick at 10.3 sets 11.0, so no drift builds up; a Tick at 12.0 sets
      // 12.5 rather than 11.0, which would send the missed seconds in a rush.
      next_second_ = std::max(next_second_ + gap, now + gap * 0.5);
    }
    if (!queue_.empty() && now - last_write_ >= kGapS) SendQueued(now);
  }

  Reply Command(const Words& w) override {
    if (w.size() == 1) {
      SIM_COMMAND_LOCK(board_);
      return Reply::Data("gps", StateJson().Text());
    }
    const std::string& c = w[1];
    if (c == "nopowerfile" && w.size() == 2) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("gps nopowerfile");
      nopower_ = true;
      board_.RemoveSim(kGpsPowerFile);
      return Reply();
    }
    if ((c == "search" || c == "off") && w.size() == 2) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("gps " + c);
      SetSource(c == "search" ? Source::kSearch : Source::kOff, "");
      return Reply();
    }
    if (c == "fix") return FixCommand(w);
    if ((c == "track" || c == "replay") && (w.size() == 3 || (w.size() == 4 && w[3] == "loop")))
      return FileCommand(w);
    if ((c == "ttff" || c == "coldstart") && w.size() == 3) {
      int s = 0;
      if (!ToInt(w[2], 0, 3600, &s)) return Reply::Fail("gps " + c + " S: seconds 0-3600");
      SIM_COMMAND_LOCK(board_);
      // Takes effect at the next power-on or CFG-RST; a search already running keeps its end.
      board_.LogCommand("gps " + c + " " + w[2]);
      (c == "ttff" ? ttff_s_ : coldstart_s_) = s;
      return Reply();
    }
    if (c == "option") return OptionCommand(w);
    return Reply::Fail(
        "usage: gps [nopowerfile | fix LAT LON [KMH COURSE] [2d|3d] | track FILE.csv [loop] | replay FILE.nmea "
        "[loop] | search | off | ttff S | coldstart S | option burst|nodate [on|off] | option badsum P | option "
        "talker GP|GN]");
  }

  void Status(Json* status) const override {
    Json gps;
    PowerJson(&gps);
    status->Set("gps", std::move(gps));
  }

 private:
  // One recorded second of a replay: its lines, and the wait before they are due.
  struct Group {
    int gap;  // seconds after the group before
    std::string text;
  };

  bool Powered() const {
    // Needs the board's power, the line at 1 and the rail. Any mode other than "0" counts as on,
    // and with nopower_ the rail is not asked.
    return board_.power_on && board_.LineValue(kLineGpsPower) == 1 && (nopower_ || mode_ != "0");
  }
  bool Searching(double now) const { return now < search_until_; }

  // Sets master_, slave_ and slave_name_ together or, on failure, leaves them closed through
  // ClosePty. The device then goes on without a port: SendQueued counts its sentences as dropped
  // and ReadBoardWrites returns at once.
  void OpenPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof(name)) != 0) {
      kSimLog.Print(-1, "gps: no pseudo-terminal: %s\n", strerror(errno));
      ClosePty();
      return;
    }
    // The simulator must not block on the board: a read with nothing waiting ends the loop in
    // ReadBoardWrites, and a write into a full buffer fails and is counted.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
      kSimLog.Print(-1, "gps: %s: %s\n", name, strerror(errno));
      ClosePty();
      return;
    }
    struct termios tio;
    if (tcgetattr(slave_, &tio) == 0) {
      // With echo on, the terminal would return our own sentences to the master, where they would
      // be read as bytes from the board. Raw mode also leaves "\r\n" and binary UBX bytes as they
      // are.
      cfmakeraw(&tio);
      cfsetispeed(&tio, B9600);
      cfsetospeed(&tio, B9600);
      tcsetattr(slave_, TCSANOW, &tio);
    }
    // Set only once the slave is open; ClosePty takes a name here as the sign that the link is
    // ours to remove.
    slave_name_ = name;
    std::string link = board_.HostOf(kPort);
    // symlink fails when the name exists, as it does after a run that ended without ClosePty.
    unlink(link.c_str());
    if (symlink(name, link.c_str()) != 0) kSimLog.Print(-1, "gps: link %s: %s\n", link.c_str(), strerror(errno));
  }

  void ClosePty() {
    if (!slave_name_.empty()) unlink(board_.HostOf(kPort).c_str());
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    slave_ = master_ = -1;
    slave_name_.clear();
  }

  void SetState(const char* state) {
    if (state_ == state) return;
    state_ = state;
    Json f;
    f.Set("what", "state").Set("state", state_);
    board_.Emit("gps", std::move(f));
  }

  // Drops the old source's waiting sentences and rewinds both files. search_until_ stays as it is,
  // so a source chosen during the search shows its fix only when the search ends. Callers hold the
  // command lock and have stored the new data already.
  void SetSource(Source s, const std::string& detail) {
    source_ = s;
    queue_.clear();
    track_at_ = 0;
    replay_at_ = 0;
    Json f;
    f.Set("what", "source").Set("source", SourceName(s));
    if (!detail.empty()) f.Set("detail", detail);
    board_.Emit("gps", std::move(f));
  }

  Reply FixCommand(const Words& w) {
    std::string usage = "gps fix LAT LON [KMH COURSE] [2d|3d]";
    size_t n = w.size();
    bool dims = n > 4 && (w[n - 1] == "2d" || w[n - 1] == "3d");
    // What remains after "gps fix" and the optional 2d or 3d: "gps fix 48 11 50 90 2d" has 7
    // words, so 7 - 2 - 1 = 4 numbers. A speed without a course makes 3 and is refused.
    size_t numbers = n - 2 - (dims ? 1 : 0);
    if (numbers != 2 && numbers != 4) return Reply::Fail(usage);
    NmeaTrackPoint p;
    p.fix = true;
    if (!ToDouble(w[2], -90, 90, &p.lat) || !ToDouble(w[3], -180, 180, &p.lon)) return Reply::Fail(usage);
    if (numbers == 4 && (!ToDouble(w[4], 0, 2000, &p.kmh) || !ToDouble(w[5], 0, 360, &p.course)))
      return Reply::Fail(usage);
    SIM_COMMAND_LOCK(board_);
    std::string text = "gps";
    for (size_t i = 1; i < n; ++i) text += " " + w[i];
    board_.LogCommand(text);
    fix_ = p;
    fix2d_ = dims && w[n - 1] == "2d";
    SetSource(Source::kFix, fix2d_ ? "2d" : "3d");
    return Reply();
  }

  // The file is read and parsed before the lock is taken, so a large one does not hold up the
  // simulator, and a bad one leaves the present source running.
  Reply FileCommand(const Words& w) {
    bool track = w[1] == "track";
    std::string text;
    if (HostReadWhole(w[2], &text) != 1) return Reply::Fail("gps " + w[1] + ": cannot read " + w[2]);
    std::vector<NmeaTrackPoint> points;
    std::vector<Group> groups;
    time_t start = 0;
    if (track) {
      std::string error;
      if (!NmeaParseTrack(text, &points, &start, &error)) return Reply::Fail("gps track: " + error);
      // BuildSecond counts on at least one point: without a loop it falls back to index size() -
      // 1, which would wrap round on an empty track.
      if (points.empty()) return Reply::Fail("gps track: no point in " + w[2]);
    } else {
      groups = Groups(text);
      if (groups.empty()) return Reply::Fail("gps replay: no line in " + w[2]);
    }
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("gps " + w[1] + " " + w[2] + (w.size() == 4 ? " loop" : ""));
    loop_ = w.size() == 4;
    // The vector of the other kind is empty here, so choosing one file also releases the other's
    // data.
    track_ = std::move(points);
    groups_ = std::move(groups);
    SetSource(track ? Source::kTrack : Source::kReplay, w[2]);
    return Reply();
  }

  Reply OptionCommand(const Words& w) {
    std::string usage = "gps option burst|nodate [on|off] | badsum P | talker GP|GN";
    if (w.size() < 3 || w.size() > 4) return Reply::Fail(usage);
    const std::string& o = w[2];
    // A bare "burst" or "nodate" means on. All arguments are checked before the lock, so a refused
    // command changes nothing.
    bool flag = w.size() == 3 || w[3] == "on";
    int percent = 0;
    if (o == "burst" || o == "nodate") {
      if (w.size() == 4 && w[3] != "on" && w[3] != "off") return Reply::Fail(usage);
    } else if (o == "badsum") {
      if (w.size() != 4 || !ToInt(w[3], 0, 100, &percent)) return Reply::Fail(usage);
    } else if (o == "talker") {
      if (w.size() != 4 || (w[3] != "GP" && w[3] != "GN")) return Reply::Fail(usage);
    } else {
      return Reply::Fail(usage);
    }
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("gps option " + o + (w.size() == 4 ? " " + w[3] : ""));
    if (o == "burst") burst_ = flag;
    if (o == "nodate") nodate_ = flag;
    if (o == "badsum") badsum_ = percent;
    if (o == "talker") talker_ = w[3];
    return Reply();
  }

  // A recorded file cut into seconds: a group starts at each RMC line after
  // the first, its gap the difference of the RMC seconds (1-10).
  static std::vector<Group> Groups(const std::string& text) {
    std::vector<Group> out;
    std::istringstream in(text);
    std::string line;
    int last = -1;
    bool rmcInGroup = false;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      line += "\n";
      int s = RmcSecond(line);
      // Lines ahead of the first RMC open the first group, and that RMC joins them; later each RMC
      // opens a group, and the lines after it follow along.
      if (out.empty() || (s >= 0 && rmcInGroup)) {
        int gap = 1;
        // Adding a day before the remainder carries the gap over midnight: from 86399 to 0 gives
        // (0 - 86399 + 86400) % 86400 = 1.
        if (s >= 0 && last >= 0) gap = (s - last + 86400) % 86400;
        // A repeated second (gap 0), a jump back or a long pause in the recording plays as one
        // second, so the replay does not stall.
        if (gap < 1 || gap > 10) gap = 1;
        out.push_back({gap, ""});
        rmcInGroup = false;
      }
      if (s >= 0) {
        rmcInGroup = true;
        last = s;
      }
      out.back().text += line;
    }
    return out;
  }

  // The board's time in UTC seconds.
  time_t BoardUtc() const {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec + static_cast<time_t>(BoardClockReadOffset(board_.root) / 1000000000LL);
  }

  // The one way into queue_, so badsum also strikes replayed lines.
  void Push(std::string sentence) {
    if (badsum_ > 0 && std::uniform_int_distribution<int>(0, 99)(rng_) < badsum_) {
      // Changes the second checksum digit to one that surely differs: "*4A" becomes "*40", and
      // "*40" becomes "*41". Lines without a checksum pass unchanged.
      size_t star = sentence.rfind('*');
      if (star != std::string::npos && star + 2 < sentence.size())
        sentence[star + 2] = sentence[star + 2] == '0' ? '1' : '0';
    }
    queue_.push_back(std::move(sentence));
  }

  // Queues one second's sentences from a single sky, so GSA and GSV agree on the satellites. The
  // time is the board's own, not the track's.
  void PushPoint(const NmeaTrackPoint& p, int second, bool weak) {
    std::vector<NmeaSatellite> sky = NmeaSky(second);
    if (weak) {
      for (NmeaSatellite& s : sky) s.snr = s.snr / 3;
    }
    std::string rmc = NmeaRmc(talker_, BoardUtc(), p);
    // Counting the sentence type as 0, field 9 of an RMC is the date.
    if (nodate_) rmc = WithField(rmc, 9, "");
    Push(rmc);
    std::string gsa = NmeaGsa(talker_, p, sky);
    // Field 2 of a GSA is the kind of fix. Only a fixed position can be 2d; the search, whose
    // point has no fix, keeps its own value.
    if (p.fix && fix2d_ && source_ == Source::kFix) gsa = WithField(gsa, 2, "2");
    Push(gsa);
    for (std::string& s : NmeaGsv(talker_, sky)) Push(s);
  }

  // The sentences of one second; the seconds until the next.
  double BuildSecond(double now) {
    // Counts on with each call, whatever the source, and moves the satellites for the search and
    // the fixed position.
    ++second_;
    if (source_ == Source::kOff) return 1;
    // A search reports the last fixed position's data with the fix taken away and the speed at
    // zero.
    NmeaTrackPoint none = fix_;
    none.fix = false;
    none.kmh = 0;
    if (source_ == Source::kSearch || Searching(now)) {
      PushPoint(none, second_, true);
      return 1;
    }
    if (source_ == Source::kFix) {
      PushPoint(fix_, second_, false);
      return 1;
    }
    if (source_ == Source::kTrack) {
      // Without a loop the last point repeats for good: three points are sent as 0, 1, 2, 2, 2.
      // The index stands still during a search, so no point is lost to it.
      if (track_at_ >= track_.size()) track_at_ = loop_ ? 0 : track_.size() - 1;
      const NmeaTrackPoint& p = track_[track_at_++];
      // The sky follows the point's own seconds, so each round of a loop shows the same
      // satellites.
      PushPoint(p, p.seconds, false);
      return 1;
    }
    // Replay: the file's lines as they stand.
    if (replay_at_ >= groups_.size()) {
      // A replay that has ended falls silent, while a track would hold its last point.
      if (!loop_) return 1;
      replay_at_ = 0;
    }
    const Group& g = groups_[replay_at_++];
    std::istringstream in(g.text);
    std::string line;
    while (std::getline(in, line)) Push(line + "\n");
    // The gap is stored with the later group, so the wait is read from the one that comes next.
    // After the last group, looping or not, it is 1.
    return replay_at_ < groups_.size() ? groups_[replay_at_].gap : 1;
  }

  // Needs a queue that is not empty, which Tick checks. Sentences leave the queue whether or not
  // the write took them, as a real receiver does not wait for its listener.
  void SendQueued(double now) {
    std::string out;
    size_t n = burst_ ? queue_.size() : 1;
    for (size_t i = 0; i < n; ++i) out += queue_[i];
    ssize_t w = master_ >= 0 ? write(master_, out.data(), out.size()) : -1;
    if (w == static_cast<ssize_t>(out.size())) {
      sent_ += static_cast<long>(n);
    } else {
      // Nobody reads the line and its buffer is full.
      dropped_ += static_cast<long>(n);
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
    last_write_ = now;
  }

  // Cuts the byte stream into UBX messages. rx_ carries an unfinished message over to the next
  // Tick; bytes outside a message are counted in other_ and dropped.
  void ReadBoardWrites(double now) {
    if (master_ < 0) return;
    uint8_t buf[512];
    ssize_t n;
    while ((n = read(master_, buf, sizeof(buf))) > 0) rx_.insert(rx_.end(), buf, buf + n);
    while (!rx_.empty()) {
      size_t at = 0;
      while (at + 1 < rx_.size() && !(rx_[at] == 0xB5 && rx_[at + 1] == 0x62)) ++at;
      // No sync pair found: all goes, except a final 0xB5, which may be the first half of a pair
      // whose 0x62 has yet to arrive.
      if (at + 1 >= rx_.size() && !(rx_.back() == 0xB5)) at = rx_.size();
      if (at > 0) {
        other_ += static_cast<long>(at);
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(at));
        continue;
      }
      if (rx_.size() < 6) return;
      // Little-endian: the bytes 0x10 0x02 give 528, which is above kUbxMax.
      size_t length = rx_[4] | (rx_[5] << 8);
      if (length > kUbxMax) {
        // Drops only the sync pair and searches again right behind it, since a real message may
        // begin within the supposed payload.
        other_ += 2;
        rx_.erase(rx_.begin(), rx_.begin() + 2);
        continue;
      }
      // Around the payload stand 8 bytes: two sync, class, id, two of length and two of checksum.
      if (rx_.size() < length + 8) return;
      UbxMessage(now, rx_.data(), length + 8);
      rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(length + 8));
    }
  }

  // Takes one whole message of at least 8 bytes, sync pair included. The checksum is two running
  // sums modulo 256 over everything between the sync pair and the checksum itself: 06 04 00 00
  // gives a = 0x0A and b = 0x06 + 0x0A + 0x0A + 0x0A = 0x24.
  void UbxMessage(double now, const uint8_t* m, size_t size) {
    uint8_t a = 0, b = 0;
    for (size_t i = 2; i < size - 2; ++i) {
      a = static_cast<uint8_t>(a + m[i]);
      b = static_cast<uint8_t>(b + a);
    }
    bool good = a == m[size - 2] && b == m[size - 1];
    std::string name = "class " + HexByte(m[2]) + " id " + HexByte(m[3]);
    if (m[2] == 0x06 && m[3] == 0x17) name = "CFG-NMEA";
    if (m[2] == 0x06 && m[3] == 0x04) name = "CFG-RST";
    Json f;
    f.Set("what", "ubx").Set("msg", name).Set("bytes", static_cast<int>(size)).Set("ok", good);
    f.Set("hex", HexBytes(m, size));
    board_.Emit("gps", std::move(f));
    // A damaged message shows up in the event and in "bad", but has no effect and no count under
    // its name.
    if (!good) {
      ++ubx_bad_;
      return;
    }
    ++ubx_[name];
    // The name set above serves as the key here, so renaming it would disable the restart. Without
    // power the message is only counted.
    if (name == "CFG-RST" && powered_) {
      search_until_ = now + coldstart_s_;
      queue_.clear();
    }
  }

  // powered, line, mode: the member of the status answer.
  void PowerJson(Json* j) const {
    j->Set("powered", Powered()).Set("line", board_.LineValue(kLineGpsPower));
    if (nopower_) {
      j->SetNull("mode");
    } else {
      j->Set("mode", mode_);
    }
  }

  Json StateJson() const {
    Json j;
    PowerJson(&j);
    j.Set("state", state_).Set("source", SourceName(source_));
    j.Set("port", slave_name_.empty() ? "" : kPort);
    j.Set("sentences", sent_).Set("dropped", dropped_);
    Json ubx;
    for (const auto& kv : ubx_) ubx.Set(kv.first.c_str(), kv.second);
    ubx.Set("bad", ubx_bad_).Set("other_bytes", other_);
    j.Set("ubx", std::move(ubx));
    Json o;
    o.Set("burst", burst_).Set("nodate", nodate_).Set("badsum", badsum_).Set("talker", talker_);
    j.Set("options", std::move(o));
    j.Set("ttff", ttff_s_).Set("coldstart", coldstart_s_);
    return j;
  }

  bool nopower_ = false;
  // Last rail value, matching the "0" that GpsFiles puts in the file, so the receiver begins
  // without power.
  std::string mode_ = "0";
  int master_ = -1, slave_ = -1;
  std::string slave_name_;
  // Power as of the last Tick, kept to notice a change; Powered() gives the present value.
  bool powered_ = false;
  std::string state_ = "off";
  Source source_ = Source::kSearch;
  NmeaTrackPoint fix_{};
  bool fix2d_ = false;
  std::vector<NmeaTrackPoint> track_;
  // Next point to send. A new source rewinds it but power-on does not, unlike replay_at_: a track
  // goes on where it stopped, a recording starts over.
  size_t track_at_ = 0;
  std::vector<Group> groups_;
  size_t replay_at_ = 0;
  bool loop_ = false;
  int ttff_s_ = 3, coldstart_s_ = 30;
  // Times on the clock that Tick is given. last_write_ starts below zero so the first sentence
  // need not wait for kGapS.
  double search_until_ = 0, next_second_ = 0, last_write_ = -1;
  int second_ = 0;
  std::deque<std::string> queue_;
  bool burst_ = false, nodate_ = false;
  int badsum_ = 0;
  std::string talker_ = "GP";
  // A fixed seed, so badsum spoils the same sentences in each run and a test can be repeated.
  std::mt19937 rng_{20240301};
  long sent_ = 0, dropped_ = 0, other_ = 0;
  std::vector<uint8_t> rx_;
  std::map<std::string, long> ubx_;
  long ubx_bad_ = 0;
};

std::vector<DeviceFile> GpsFiles() { return {{kGpsPowerFile, "0\n", true}}; }

const RegisterDevice kGps({"gps", 80, &GpsFiles, {"gps"}, &MakeDevice<Gps>, {}});

}  // namespace

}  // namespace sim
