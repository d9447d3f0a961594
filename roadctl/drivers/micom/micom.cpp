// The microcontroller link: the command queue and its frames on the serial
// port, the input-status poll, and the firmware download through the
// microcontroller's boot loader (synchronisation 0x7F, acknowledge 0x79,
// negative acknowledge 0x1F, each command byte followed by its complement).
#include "drivers/micom/micom.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "board/board_file.h"
#include "board/board_serial.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

constexpr char kPort[] = "/dev/ttyAMA2";
// This limit serves both the command link and the boot loader answers. It is compared with ">", so
// a wait of exactly 20000 ms goes on.
constexpr int64_t kAnswerTimeoutMs = 20000;
constexpr unsigned char kSync = 0x7F, kAck = 0x79, kNack = 0x1F;

// The command code is the index, so the names must stay in the order of the MICOM_CMD_ enum. Slot
// 0 is filled because the codes start at 1.
const char* const kCmdNames[MICOM_CMD_COUNT] = {
    "",
    "MICOM_CMD_VERSION",
    "MICOM_CMD_REG_READ",
    "MICOM_CMD_REG_WRITE",
    "MICOM_CMD_DCOUT_POWER_OFF",
    "MICOM_CMD_KEY_POWER_OFF",
    "MICOM_CMD_ACC_POWER_OFF",
    "MICOM_CMD_RESET",
    "MICOM_CMD_VOLTAGE_CUT_OFF",
    "MICOM_CMD_PARK_TIME_OUT",
    "MICOM_CMD_HITH_TEMP_OFF",
    "MICOM_CMD_UPGRADE_RESET",
    "MICOM_CMD_DEBUG",
};

int64_t NowMs() { return Clock_GetSystemElapseMSEC(); }

// The start value lets a byte that is stored apart join the result: the block checksum passes the
// length byte here.
unsigned char Xor(const unsigned char* bytes, int len, unsigned char start = 0) {
  unsigned char x = start;
  for (int i = 0; i < len; ++i) x ^= bytes[i];
  return x;
}

}  // namespace

// Only the low 8 bits of the inverted sum are kept. For the frame 1, 2, 3, 0, 0, 0, 0 the sum is 6
// and the checksum 0xF9. Byte 7 is not read, so a received frame can be checked in place.
unsigned char MicomChecksum(const unsigned char* frame) {
  unsigned sum = 0;
  for (int i = 0; i < kMicomFrameSize - 1; ++i) sum += frame[i];
  return static_cast<unsigned char>(~sum);
}

// No thread starts here, so Enable and Disable answer 0 until StartCommandThread has run. Commands
// can be queued already, since the mutex is ready.
CMicom::CMicom(int id, const char* name) : CDriver(id, name, "BB_DEBUG_MICOM") {
  PrintIdentity();
  pthread_mutex_init(&queueMutex_, nullptr);
  pthread_mutex_lock(&queueMutex_);
  count_ = 0;
  memset(queue_, 0, sizeof(queue_));
  pthread_mutex_unlock(&queueMutex_);
}

// Exit joins both threads before the mutex goes, because the command thread locks it for each
// queue operation.
CMicom::~CMicom() {
  Destroy();
  Exit();
  pthread_mutex_destroy(&queueMutex_);
}

// Besides the first set-up, this puts the state back after an upgrade that failed early or ended.
// The key and the temperature keep their last values.
int CMicom::Init() {
  acc_ = 1;
  dc_ = 1;
  ready_ = 1;
  return 1;
}

// The release store pairs with the acquire load in CommandThread. A disabled thread keeps running
// with its port open and its queue intact; it just skips CommandPass.
int CMicom::Enable() {
  if (!cmdAlive_.load()) {
    DrvDebug(-1, "Command thread enable error - already destroy\n");
    return 0;
  }
  __atomic_store_n(&enable, 1, __ATOMIC_RELEASE);
  DrvDebug(0, "Command thread enable\n");
  return 1;
}

int CMicom::Disable() {
  if (!cmdAlive_.load()) {
    DrvDebug(-1, "Command thread disable error - already destroy\n");
    return 0;
  }
  __atomic_store_n(&enable, 0, __ATOMIC_RELEASE);
  DrvDebug(0, "Command thread disable\n");
  return 1;
}

// The command thread is joined first, because an answer to command 11 makes it start the upgrade
// thread; after that join no new one can appear. A second call finds both started flags cleared
// and joins nothing.
int CMicom::Exit() {
  if (cmdAlive_.exchange(0)) DrvDebug(0, "Command thread - destroy\n");
  // The started flag is separate from the alive flag: a thread that ended by itself, for instance
  // because the port did not open, has cleared cmdAlive_ but still has to be joined.
  if (cmdStarted_) {
    pthread_join(cmdThread_, nullptr);
    cmdStarted_ = false;
  }
  // The command thread may have started the upgrade thread before it ended.
  if (upAlive_.exchange(0)) DrvDebug(0, "Upgrade thread - destroy\n");
  if (upStarted_.exchange(false)) pthread_join(upThread_, nullptr);
  CommandClose();
  return 1;
}

// ---------------------------------------------------------------- the queue

int CMicom::SendCommand(unsigned char cmd) {
  if (cmd >= MICOM_CMD_COUNT) {
    DrvDebug(-1, "[SEND ERROR!!!] command error - %d\n", cmd);
    return 0;
  }
  QueuePush(MICOM_CMD{cmd, 0, 0});
  return 1;
}

int CMicom::SendCommand(unsigned char cmd, unsigned char reg, unsigned char data) {
  if (cmd >= MICOM_CMD_COUNT) {
    DrvDebug(-1, "[SEND ERROR!!!] command error - %d, %x, %x\n", cmd, reg, data);
    return 0;
  }
  QueuePush(MICOM_CMD{cmd, reg, data});
  return 1;
}

// With entries 0 to 19 queued, a further push drops entry 0, moves the others down one place and
// stores the new command at index 19. The caller is not told of the loss; it is only logged.
void CMicom::QueuePush(MICOM_CMD cmd) {
  pthread_mutex_lock(&queueMutex_);
  if (count_ >= kMicomQueueSize) {
    const MICOM_CMD& old = queue_[0];
    DrvDebug(-1, "[PUSH ERROR!!!] QUEUE FULL(%d) delete cmd - cmd:%x, reg:%x, data:%x\n", count_, old.cmd, old.reg,
             old.data);
    // The source and destination overlap, which memmove allows and memcpy does not.
    memmove(queue_, queue_ + 1, sizeof(MICOM_CMD) * (kMicomQueueSize - 1));
    --count_;
  }
  queue_[count_++] = cmd;
  DrvDebug(4, "[PUSH] %d - cmd:%x, reg:%x, data:%x\n", count_, cmd.cmd, cmd.reg, cmd.data);
  pthread_mutex_unlock(&queueMutex_);
}

// The entry stays at the head until CommandPass has a valid answer and calls QueueDelete. That is
// what makes an unanswered command go out again. A null pointer gives 0, as an empty queue does.
int CMicom::QueuePop(MICOM_CMD* cmd) {
  pthread_mutex_lock(&queueMutex_);
  int r = 0;
  if (count_ > 0 && cmd) {
    *cmd = queue_[0];
    DrvDebug(4, "[POP] %d - cmd:%x, reg:%x, data:%x\n", count_, cmd->cmd, cmd->reg, cmd->data);
    r = 1;
  }
  pthread_mutex_unlock(&queueMutex_);
  return r;
}

void CMicom::QueueDelete() {
  pthread_mutex_lock(&queueMutex_);
  if (count_ > 0) {
    const MICOM_CMD& old = queue_[0];
    DrvDebug(4, "[DELETE] %d - cmd:%x, reg:%x, data:%x\n", count_, old.cmd, old.reg, old.data);
    memmove(queue_, queue_ + 1, sizeof(MICOM_CMD) * (kMicomQueueSize - 1));
    --count_;
  }
  pthread_mutex_unlock(&queueMutex_);
}

// Zero means empty, so the result reads the other way round from the name; CommandPass compares it
// with 0.
int CMicom::QueueEmpty() {
  pthread_mutex_lock(&queueMutex_);
  int n = count_;
  pthread_mutex_unlock(&queueMutex_);
  return n;
}

// ---------------------------------------------------------------- state

int CMicom::GetMicomReady() {
  DrvDebug(4, "GetMicomReady - %d\n", ready_.load());
  return ready_.load();
}
int CMicom::GetMicomKey() {
  DrvDebug(4, "GetMicomKey - %d\n", key_.load());
  return key_.load();
}
int CMicom::GetMicomACC() {
  DrvDebug(4, "GetMicomACC - %d\n", acc_.load());
  return acc_.load();
}
int CMicom::GetMicomDC() {
  DrvDebug(4, "GetMicomDC - %d\n", dc_.load());
  return dc_.load();
}
int CMicom::GetMicomTemperature() {
  DrvDebug(4, "GetMicomTemperature - %d\n", temperature_.load());
  return temperature_.load();
}
void CMicom::SetMicomReady(int v) { ready_ = v; }
void CMicom::SetMicomKey(int v) { key_ = v; }
void CMicom::SetMicomACC(int v) { acc_ = v; }
void CMicom::SetMicomDC(int v) { dc_ = v; }
void CMicom::SetMicomTemperature(int v) { temperature_ = v; }

// The whole 12-byte field is copied whatever the length of the text, so a buffer sized to the text
// alone would be overrun. A null pointer is ignored.
void CMicom::GetVersion(char* out) {
  if (out) memcpy(out, version_, sizeof(version_));
}

// This only stores the path; the download begins when command 11 is answered. strnlen stops at
// 128, so an overlong string is not scanned further. A path of 127 characters fits with its
// terminator, one of 128 does not.
int CMicom::MicomUpgrade(const char* path) {
  size_t len = path ? strnlen(path, kMicomPathSize) : 0;
  if (!path || len >= static_cast<size_t>(kMicomPathSize)) {
    DrvDebug(-1, "MicomUpgrade - refused: no path, or a path of %d bytes or more\n", kMicomPathSize);
    return 0;
  }
  memcpy(upgradePath_, path, len + 1);
  DrvDebug(0, "MicomUpgrade - %s\n", upgradePath_);
  SetUpgradeMode();
  return 1;
}

// upgradeGpio_ is null from its initialiser, and with a null value the call returns before the log
// line.
void CMicom::SetUpgradeMode() {
  if (!upgradeGpio_) return;
  DrvDebug(0, "------ SetUpgradeMode ------\n");
}

void CMicom::ClearUpgradeMode() {
  if (!upgradeGpio_) return;
  DrvDebug(0, "------ ClearUpgradeMode ------\n");
}

// ---------------------------------------------------------------- frames

void CMicom::MakeCommand2Serial(MICOM_CMD cmd) {
  // Clearing first leaves bytes 4 to 6 at zero. They count in the checksum, so leftovers there
  // would change it.
  memset(request_, 0, sizeof(request_));
  request_[0] = uniqueId_;
  request_[1] = cmd.cmd;
  request_[2] = cmd.reg;
  request_[3] = cmd.data;
  request_[7] = MicomChecksum(request_);
  // The id runs from 1 to 255 and then back to 1. It skips 0 because a response with id 0 and
  // command 12 is debug text that nobody asked for. A repeated command gets a new id too, so an
  // answer to the earlier attempt no longer matches.
  uniqueId_ = uniqueId_ == 255 ? 1 : static_cast<unsigned char>(uniqueId_ + 1);
  DrvDebug(3, "[SERIAL] - uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n", request_[0], request_[1],
           request_[2], request_[3], request_[7]);
}

int CMicom::CheckResponseValidate() {
  const unsigned char* r = response_;
  // This test has to come before the checksum: in debug text byte 7 is a character, so the sum
  // would reject it.
  if (r[0] == 0 && r[1] == MICOM_CMD_DEBUG) return MICOM_CMD_DEBUG;
  unsigned char sum = MicomChecksum(r);
  if (sum != r[7]) {
    DrvDebug(-1, "[RES ERROR] checksum - %x/%x, cmd:%x, reg:%x, data:%x\n", r[7], sum, r[1], r[2], r[3]);
    return 0;
  }
  if (r[0] != request_[0]) {
    DrvDebug(-1, "[RES ERROR] unqueID - %x/%x, cmd:%x, reg:%x, data:%x\n", r[0], request_[0], r[1], r[2], r[3]);
    return 0;
  }
  if (r[1] != request_[1]) {
    DrvDebug(-1, "[RES ERROR] cmd miss - %x/%x, cmd:%x, reg:%x, data:%x\n", r[1], request_[1], r[1], r[2], r[3]);
    return 0;
  }
  return r[1];
}

void CMicom::CommandDebug(const unsigned char* f) {
  DrvDebug(3, "[CMD] - uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n", f[0], f[1], f[2], f[3], f[7]);
}

// ---------------------------------------------------------------- the port

int CMicom::OpenPort(bool evenParity) {
  // O_NOCTTY keeps the serial line from becoming the process's controlling terminal.
  int fd = BoardOpen(kPort, O_RDWR | O_NOCTTY);
  if (fd < 0) {
    // errno is saved before logging, since the log call may change it.
    int err = errno;
    DrvDebug(-1, "device open failed. (%s)\n", strerror(err));
    return -1;
  }
  struct termios tio {};
  // The other flags stay zero, so the line is raw: no echo, no line editing, no translation of
  // control bytes. Even parity is for the boot loader, none for the command link.
  tio.c_cflag = B9600 | CS8 | CLOCAL | CREAD | (evenParity ? PARENB : 0);
  tio.c_iflag = IGNPAR;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  // VTIME counts tenths of a second. With VMIN 0 a read returns as soon as some bytes are there,
  // or with 0 after one second, so callers must expect short reads.
  tio.c_cc[VTIME] = 10;
  tio.c_cc[VMIN] = 0;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  // A refusal is logged and the descriptor is still returned; the caller sees -1 only when the
  // open failed.
  if (BoardSerialSetAttr(fd, kPort, tio) != 1) {
    int err = errno;
    DrvDebug(-1, "OpenPort: %s settings refused (%s)\n", kPort, strerror(err));
  }
  // Bytes left from before the new settings are dropped, so the first read does not take them for
  // an answer.
  tcflush(fd, TCIOFLUSH);
  return fd;
}

// Setting fd_ to -1 makes a second call harmless. Exit relies on this, as the thread has usually
// closed the port already.
void CMicom::CommandClose() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void CMicom::Flush() {
  if (fd_ >= 0) tcflush(fd_, TCIOFLUSH);
}

// ---------------------------------------------------------------- command thread

int CMicom::StartCommandThread() {
  // cmdStarted_ stays set until Exit has joined the thread, so a thread that ended by itself
  // cannot be started again before Exit.
  if (cmdAlive_.load() || cmdStarted_) return 0;
  // The flag is set before the thread exists, because the loop tests it at once; set afterwards,
  // the new thread could see 0 and leave.
  cmdAlive_ = 1;
  int rc = pthread_create(&cmdThread_, nullptr, &CMicom::CommandThreadMain, this);
  if (rc != 0) {
    cmdAlive_ = 0;
    DrvDebug(-1, "Command thread - create error:%d(%s)\n", rc, strerror(rc));
    return 0;
  }
  cmdStarted_ = true;
  DrvDebug(0, "Command thread - create ok : pid - %d, tid - %ld\n", getpid(), static_cast<long>(cmdThread_));
  return 1;
}

void* CMicom::CommandThreadMain(void* self) {
  static_cast<CMicom*>(self)->CommandThread();
  return nullptr;
}

// Sleeping in steps of 1 ms lets a cleared alive flag end the wait within about a millisecond, and
// not after the full period. False means the thread should stop.
bool CMicom::Pause(int ms, const std::atomic<int>& alive) {
  for (int i = 0; i < ms; ++i) {
    if (!alive.load()) return false;
    usleep(1000);
  }
  return alive.load() != 0;
}

// The port is opened once and kept for the life of the loop. After command 11 fd_ belongs to the
// upgrade thread, which may have reopened it, so closing it at the end here would cut off the
// download.
void CMicom::CommandThread() {
  if (!CommandOpen()) {
    cmdAlive_ = 0;
    return;
  }
  while (Pause(cmdPeriod_, cmdAlive_)) {
    if (__atomic_load_n(&enable, __ATOMIC_ACQUIRE)) CommandPass();
  }
  // After command 11 the port is the upgrade thread's, already closed here.
  if (!upStarted_.load()) CommandClose();
}

int CMicom::CommandOpen() {
  fd_ = OpenPort(false);
  if (fd_ < 0) return 0;
  // A request still marked as outstanding from an earlier run would hold back the first send until
  // its time-out.
  outstanding_ = false;
  DrvDebug(0, "start Command Thread - %d\n", id);
  // These five go behind whatever was queued before the port opened, and they are sent one at a
  // time, each after the previous one has been answered.
  QueuePush(MICOM_CMD{MICOM_CMD_REG_READ, kMicomInputStatusReg, 0});
  QueuePush(MICOM_CMD{MICOM_CMD_VERSION, 0, 0});
  QueuePush(MICOM_CMD{MICOM_CMD_REG_READ, 0, 0});
  QueuePush(MICOM_CMD{MICOM_CMD_REG_WRITE, 2, 0xA5});
  QueuePush(MICOM_CMD{MICOM_CMD_REG_WRITE, 9, 60});
  return 1;
}

// At most one request is in flight. A pass either sends the head of the queue or checks the
// waiting time, and then reads once, which can block for up to a second.
void CMicom::CommandPass() {
  if (fd_ < 0) return;
  const unsigned char* q = request_;
  if (outstanding_) {
    int64_t waited = NowMs() - sentAt_;
    if (waited > kAnswerTimeoutMs) {
      DrvDebug(-1, "[TIMEOUT] uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x - %ld/%ld\n", q[0], q[1], q[2], q[3],
               q[7], static_cast<long>(waited / 1000), static_cast<long>(kAnswerTimeoutMs / 1000));
      // The head is still queued, so the next pass sends it again under a new id. This pass only
      // reads.
      outstanding_ = false;
    }
  } else {
    MICOM_CMD cmd{};
    if (QueuePop(&cmd)) {
      MakeCommand2Serial(cmd);
      ssize_t n = write(fd_, request_, kMicomFrameSize);
      // After a short write outstanding_ stays false and the head stays queued, so the next pass
      // tries again.
      if (n != kMicomFrameSize) {
        DrvDebug(-1, "[SEND ERROR] length - %d/%d uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n",
                 static_cast<int>(n), kMicomFrameSize, q[0], q[1], q[2], q[3], q[7]);
      } else {
        DrvDebug(1, "[SEND] uniqueID:%x, cmd:%x, reg:%x, data:%x, checksum:%x\n", q[0], q[1], q[2], q[3], q[7]);
        outstanding_ = true;
        sentAt_ = NowMs();
      }
    }
  }
  unsigned char frame[kMicomFrameSize];
  ssize_t n = read(fd_, frame, sizeof(frame));
  // Zero bytes mean a second of silence. A shorter piece is dropped, response_ keeps the last
  // whole frame, and the request goes on waiting for its time-out.
  if (n != kMicomFrameSize) return;
  memcpy(response_, frame, sizeof(frame));
  int cmd = CheckResponseValidate();
  // CheckResponseValidate returns 12 both for unsolicited text and for the answer to a queued
  // command 12. Only the text has id 0; it must leave the queue and the outstanding request alone.
  if (cmd == MICOM_CMD_DEBUG && response_[0] == 0) {
    DebugText();
    return;
  }
  // request_ is unchanged after a time-out, so a late answer can still pass the check. It is
  // ignored here, because the head is about to be sent again.
  if (cmd == 0 || !outstanding_) return;
  // The entry goes before the test for an empty queue below; otherwise the answered command itself
  // would keep the next poll from being queued.
  QueueDelete();
  CommandDebug(response_);
  outstanding_ = false;
  Answered(cmd);
  // This keeps the poll alive: when an answer empties the queue, the next input-status read is
  // queued, and other commands simply come first. After command 11 nothing is queued, as the port
  // has been handed over.
  if (cmd != MICOM_CMD_UPGRADE_RESET && QueueEmpty() == 0) QueuePush(MICOM_CMD{MICOM_CMD_REG_READ, kMicomInputStatusReg, 0});
}

void CMicom::Answered(int cmd) {
  const unsigned char* r = response_;
  switch (cmd) {
    case MICOM_CMD_VERSION:
      // Bytes 1, 2 and 3 give "1.23". The longest result, "255.255255", needs 11 bytes with its
      // terminator and fits the field.
      snprintf(version_, sizeof(version_), "%d.%d%d", r[4], r[5], r[6]);
      DrvDebug(0, "[VERSION] - %s\n", version_);
      break;
    case MICOM_CMD_REG_READ:
      if (r[2] == kMicomInputStatusReg) {
        int s = r[3];
        // The byte is signed, so 0xF4 is read as -12 and not as 244.
        int temp = static_cast<signed char>(r[4]);
        DrvDebug(0,
                 "[REG READ] input status(0x%02x) - DC:%s, ACC:%s, RESET:%s, KEY:%s, UP:%s, Temp:%d, Rrd2:0x%02x, "
                 "Rrd3:0x%02x\n",
                 s, s & 0x01 ? "IN" : "OUT", s & 0x02 ? "IN" : "OUT", s & 0x04 ? "RESET" : "NONE",
                 s & 0x08 ? "DOWN" : "UP", s & 0x10 ? "UP" : "NONE", temp, r[5], r[6]);
        // For a status of 0x09 this gives key 1, ACC 0 and DC 1. Bits 2 and 4 are only logged.
        key_ = (s >> 3) & 1;
        acc_ = (s >> 1) & 1;
        dc_ = s & 1;
        temperature_ = temp;
        ready_ = 1;
      } else {
        DrvDebug(0, "[REG READ] - addr:%x, data:%x\n", r[2], r[3]);
      }
      break;
    case MICOM_CMD_REG_WRITE:
      DrvDebug(0, "[REG WRITE] - addr:%x, data:%x\n", r[2], r[3]);
      break;
    case MICOM_CMD_DEBUG:
      DebugText();
      break;
    case MICOM_CMD_UPGRADE_RESET:
      DrvDebug(0, "[CMD SEND] %s\n", kCmdNames[cmd]);
      // The order matters: the alive flag ends the command loop after this pass, and the port is
      // closed before the upgrade thread opens it with even parity, since both threads use fd_.
      cmdAlive_ = 0;
      CommandClose();
      DrvDebug(0, "[UPGRADE] start\n");
      StartUpgradeThread();
      break;
    default:
      if (cmd >= MICOM_CMD_DCOUT_POWER_OFF && cmd <= MICOM_CMD_HITH_TEMP_OFF) DrvDebug(0, "[CMD SEND] %s\n", kCmdNames[cmd]);
      break;
  }
}

void CMicom::DebugText() {
  // The text runs to the frame's end, without a terminator of its own.
  char text[kMicomFrameSize - 1] = {};
  // Bytes 2 to 7 carry up to six characters, such as "hello!". The seventh byte of text stays zero
  // and ends the string for the log.
  memcpy(text, response_ + 2, kMicomFrameSize - 2);
  DrvDebug(0, "[DEBUG] - %s\n", text);
}

// ---------------------------------------------------------------- upgrade thread

void CMicom::StartUpgradeThread() {
  // As with the command thread, the flag must be set before the new thread can test it.
  upAlive_ = 1;
  upPeriod_ = 5;
  int rc = pthread_create(&upThread_, nullptr, &CMicom::UpgradeThreadMain, this);
  if (rc != 0) {
    upAlive_ = 0;
    DrvDebug(-1, "Upgrade thread - create error:%d(%s)\n", rc, strerror(rc));
    return;
  }
  upStarted_ = true;
  DrvDebug(0, "Upgrade thread - create ok : pid - %d, tid - %ld\n", getpid(), static_cast<long>(upThread_));
}

void* CMicom::UpgradeThreadMain(void* self) {
  static_cast<CMicom*>(self)->UpgradeThread();
  return nullptr;
}

void CMicom::UpgradeThread() {
  // After a failed open UpgradeEnd is not called: no message is posted and the file stays.
  // UpgradeOpen has already closed the port and called Init.
  if (!UpgradeOpen()) {
    upAlive_ = 0;
    DrvDebug(0, "end Upgrade Thread\n");
    return;
  }
  bool done = false;
  while (Pause(upPeriod_, upAlive_)) {
    // UpgradeStep returns 0 only on success, so done stays false when the loop ends because Exit
    // cleared upAlive_.
    if (!UpgradeStep()) {
      done = true;
      break;
    }
  }
  upAlive_ = 0;
  UpgradeEnd(done);
}

int CMicom::UpgradeOpen() {
  image_.clear();
  fd_ = OpenPort(true);
  if (fd_ < 0) {
    Init();
    return 0;
  }
  const char* path = upgradePath_;
  struct stat st {};
  // One exit for the stat and open failures: errno is read before anything can change it, and the
  // driver goes back to its initial state with the port closed.
  auto fail = [&](const char* fmt) {
    int err = errno;
    DrvDebug(-1, fmt, path, err, strerror(err));
    CommandClose();
    Init();
    return 0;
  };
  if (path[0] == '\0' || BoardStat(path, &st) < 0) return fail("[UPGRADE Error] %s firmware file stat error:%d(%s)\n");
  int file = BoardOpen(path, O_RDONLY);
  if (file < 0) return fail("[UPGRADE Error] %s firmware file open error:%d(%s)\n");
  size_t size = static_cast<size_t>(st.st_size);
  // The size is rounded up to whole 64-byte blocks: 100 becomes 163 / 64 * 64 = 128, while 64
  // stays 64. The zero fill below supplies the extra bytes, so the block step can copy a full
  // block each time.
  size_t padded = (size + kMicomBlockSize - 1) / kMicomBlockSize * kMicomBlockSize;
  image_.assign(padded, 0);
  size_t got = 0;
  // A read may return less than asked, so it is repeated until the size from stat is reached; end
  // of file or an error stops it, and the check below refuses the short image.
  while (got < size) {
    ssize_t n = read(file, image_.data() + got, size - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(file);
  if (got != size || size == 0) {
    int err = errno;
    DrvDebug(-1, "[UPGRADE Error] %s firmware file size(%d:%d) error:%d(%s)\n", path, static_cast<int>(got),
             static_cast<int>(size), err, strerror(err));
    image_.clear();
    CommandClose();
    Init();
    return 0;
  }
  DrvDebug(0, "[UPGRADE] %s firmware file open. size:%d\n", path, static_cast<int>(padded));
  Flush();
  DrvDebug(0, "start Upgrade Thread - %d\n", id);
  address_ = kMicomLoadAddress;
  offset_ = 0;
  upStep_ = 0;
  answer_.clear();
  return 1;
}

// The answer buffer is emptied and its clock started even when the write falls short, so what
// ReadAnswer collects belongs to this request.
bool CMicom::WriteAll(const unsigned char* bytes, int len) {
  ssize_t n = write(fd_, bytes, static_cast<size_t>(len));
  askedAt_ = NowMs();
  answer_.clear();
  return n == len;
}

// Bytes gather in answer_ over several calls, so an answer may arrive in pieces. A result of 1
// says only that it is complete; the caller must still look for the acknowledge. A want of -1
// takes the length from the answer itself.
int CMicom::ReadAnswer(int want) {
  unsigned char buf[64];
  size_t room = sizeof(buf);
  // No more than the missing bytes are asked for, so anything after this answer stays in the port.
  if (want > 0 && answer_.size() < static_cast<size_t>(want)) room = static_cast<size_t>(want) - answer_.size();
  ssize_t n = read(fd_, buf, room);
  if (n > 0) answer_.insert(answer_.end(), buf, buf + n);
  if (!answer_.empty() && answer_[0] != kAck) return 1;  // negative (or garbage): done
  // With N = 5 the whole answer is 9 bytes: the acknowledge, N, six bytes and the closing
  // acknowledge.
  if (want < 0 && answer_.size() >= 2) want = answer_[1] + 4;  // get: ack, N, N + 1 bytes, ack
  if (want > 0 && answer_.size() >= static_cast<size_t>(want)) return 1;
  // The clock is looked at last, so an answer completed by this very read still counts.
  if (NowMs() - askedAt_ > kAnswerTimeoutMs) return -1;
  return 0;
}

// The download resumes at the write command and not at the synchronisation, but with the first
// block: the offset and the address must go back together.
void CMicom::Restart() {
  Flush();
  offset_ = 0;
  address_ = kMicomLoadAddress;
  upStep_ = 4;
}

// Even steps send and odd steps wait: 0 to 3 synchronise and query, 4 to 9 write one block, 10 to
// 13 start the loaded program. An incomplete answer leaves the step as it is. Failures return 1 as
// well, so the thread keeps trying until success or until Exit stops it.
int CMicom::UpgradeStep() {
  auto ok = [&]() { return answer_.size() >= 1 && answer_[0] == kAck; };
  int r = 0;
  switch (upStep_) {
    case 0: {
      unsigned char b = kSync;
      if (WriteAll(&b, 1)) {
        DrvDebug(0, "[UPGRADE] master id send ok\n");
        upStep_ = 1;
      } else {
        DrvDebug(-1, "[UPGRADE] master id send error - %d\n", upStep_);
      }
      break;
    }
    case 1:
      if ((r = ReadAnswer(1)) == 0) break;
      if (r > 0 && ok()) {
        upStep_ = 2;
      } else {
        DrvDebug(-1, "[UPGRADE] master id ack receive error\n");
        Flush();
        upStep_ = 0;
      }
      break;
    case 2: {
      const unsigned char get[2] = {0x00, 0xFF};
      if (WriteAll(get, 2)) upStep_ = 3;
      break;
    }
    case 3:
      if ((r = ReadAnswer(-1)) == 0) break;
      // Four bytes is the shortest valid answer: the acknowledge, N = 0, one byte and the closing
      // acknowledge.
      if (r > 0 && ok() && answer_.size() >= 4 && answer_.back() == kAck) {
        const std::vector<unsigned char>& a = answer_;
        auto at = [&](size_t i) { return i + 1 < a.size() ? a[i] : 0; };  // the cmds, not the final ack
        DrvDebug(0,
                 "[UPGRADE] get command ack receive ok - length:%d, num:%x, version:%x, cmd:%x %x %x %x %x, ack:%x\n",
                 static_cast<int>(a.size()), a[1], a[2], at(3), at(4), at(5), at(6), at(7), a.back());
        address_ = kMicomLoadAddress;
        upStep_ = 4;
      } else {
        DrvDebug(-1, "[UPGRADE] get command ack receive error\n");
        Flush();
        upStep_ = 2;
      }
      break;
    case 4: {
      const unsigned char write[2] = {0x31, 0xCE};
      if (WriteAll(write, 2)) upStep_ = 5;
      break;
    }
    case 6: {
      // The address goes out with its highest byte first, followed by the XOR of the four: 0x8900
      // becomes 00 00 89 00 89. If the write fails, the step returns to 4, as the write command
      // has to come before the address.
      unsigned char a[5] = {static_cast<unsigned char>(address_ >> 24), static_cast<unsigned char>(address_ >> 16),
                            static_cast<unsigned char>(address_ >> 8), static_cast<unsigned char>(address_), 0};
      a[4] = Xor(a, 4);
      upStep_ = WriteAll(a, 5) ? 7 : 4;
      break;
    }
    case 8: {
      unsigned char block[kMicomBlockSize + 2];
      // The length byte holds the count less one, 63 for 64 bytes, and it is part of the XOR at
      // the end of the block.
      block[0] = kMicomBlockSize - 1;
      memcpy(block + 1, image_.data() + offset_, kMicomBlockSize);
      block[kMicomBlockSize + 1] = Xor(block + 1, kMicomBlockSize, block[0]);
      upStep_ = WriteAll(block, sizeof(block)) ? 9 : 4;
      break;
    }
    case 5:
    case 7:
    case 9:
      // The three acknowledges of a block share this code: 5 moves on to the address, 7 to the
      // data, and 9 finishes the block.
      if ((r = ReadAnswer(1)) == 0) break;
      if (r < 0 || !ok()) {
        DrvDebug(-1, "[UPGRADE] write step %d: no acknowledge, the download starts again\n", upStep_);
        Restart();
        break;
      }
      if (upStep_ != 9) {
        ++upStep_;
        break;
      }
      // The position moves only after the data is acknowledged. For an image of 128 bytes, 64
      // leads back to step 4 and 128 to step 10.
      offset_ += kMicomBlockSize;
      address_ += kMicomBlockSize;
      DrvDebug(0, "[UPGRADE] write data ack receive ok %d/%d\n", offset_, static_cast<int>(image_.size()));
      if (offset_ >= static_cast<int>(image_.size())) {
        DrvDebug(0, "[UPGRADE] write complete.\n");
        upStep_ = 10;
      } else {
        upStep_ = 4;
      }
      break;
    case 10: {
      const unsigned char go[2] = {0x21, 0xDE};
      if (WriteAll(go, 2)) upStep_ = 11;
      break;
    }
    case 11:
      if ((r = ReadAnswer(1)) == 0) break;
      if (r > 0 && ok()) {
        upStep_ = 12;
      } else {
        DrvDebug(-1, "[UPGRADE] go command ack receive error\n");
        Flush();
        upStep_ = 10;
      }
      break;
    case 12: {
      // This is kMicomLoadAddress written out with its XOR, so it has to change together with that
      // constant.
      const unsigned char a[5] = {0x00, 0x00, 0x89, 0x00, 0x89};
      upStep_ = WriteAll(a, 5) ? 13 : 10;
      break;
    }
    case 13:
      if ((r = ReadAnswer(1)) == 0) break;
      if (r > 0 && ok()) {
        DrvDebug(0, "[UPGRADE] go address ack receive ok\n");
        DrvDebug(0, "[UPGRADE] UPGRADE COMPLETE. OK\n");
        ClearUpgradeMode();
        return 0;
      }
      DrvDebug(-1, "[UPGRADE] go address ack receive error\n");
      Flush();
      upStep_ = 0;
      break;
    default:
      upStep_ = 0;
      break;
  }
  return 1;
}

// With success false the firmware file stays for another attempt, but the port is closed, the
// driver is reset and the message is posted all the same. The message therefore says that the
// upgrade ended, not that it worked.
void CMicom::UpgradeEnd(bool success) {
  image_.clear();
  // clear alone keeps the allocated memory; this asks for it to be released.
  image_.shrink_to_fit();
  CommandClose();
  if (success) {
    if (BoardUnlink(upgradePath_) == 1) {
      DrvDebug(0, "[UPGRADE] %s file delete success.\n", upgradePath_);
    } else {
      int err = errno;
      DrvDebug(-1, "[UPGRADE Error] %s file delete error:%d(%s)\n", upgradePath_, err, strerror(err));
    }
    // The deletion is pushed to storage, so that a power loss soon afterwards does not bring the
    // file back.
    sync();
  }
  DrvDebug(0, "--------------------------------------------------\n");
  DrvDebug(0, "[UPGRADE] Complete.\n");
  DrvDebug(0, "--------------------------------------------------\n");
  Init();
  AppUiCommand(APP_MSG_ID_UI_MICOM_UPGRADE_DONE);
  DrvDebug(0, "end Upgrade Thread\n");
}
