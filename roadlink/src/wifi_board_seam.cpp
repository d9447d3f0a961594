// The board's seam: the board runner, the board file wrappers, the board's
// interface address, line 195 through the process services and the queue.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "board/board_command.h"
#include "board/board_file.h"
#include "board/board_net.h"
#include "libcomponent/libcomponent.h"
#include "roadlink/wifi_seam.h"

namespace {

constexpr int kWifiPowerLine = 195;
constexpr int kToolTimeoutMs = 30000;
// Also bounds output without a newline: find then gives npos, and the smaller value, 255, is
// taken.
constexpr size_t kLineMax = 255;

class BoardSeam : public WifiSeam {
 public:
  int Run(const std::vector<Arg>& argv, std::string* first_line) override {
    // Cleared before anything can fail, so a result of -1 comes with an empty line and not with an
    // earlier one.
    first_line->clear();
    if (argv.empty()) return -1;
    BoardCommand c(argv[0].text);
    for (size_t i = 1; i < argv.size(); ++i) {
      // The program's name, argv[0], went in as plain text above; only the later arguments can be
      // marked as board paths.
      if (argv[i].board_path) c.Path(argv[i].text);
      else c.Arg(argv[i].text);
    }
    std::string out;
    BoardResult r;
    c.Timeout(kToolTimeoutMs).Capture(&out, 4096, &r);
    if (r.status < 0) return -1;
    *first_line = out.substr(0, std::min(out.find('\n'), kLineMax));
    return r.status;
  }

  int ReadFile(const std::string& board_path, std::string* text) override {
    text->clear();
    int fd = BoardOpen(board_path, O_RDONLY);
    if (fd < 0) return 0;
    char buf[4096];
    ssize_t n;
    // A read interrupted by a signal is retried, so the loop ends only at the end of the file (0)
    // or on another error (-1).
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text->append(buf, static_cast<size_t>(n));
    close(fd);
    // After a read error the result is 0, yet text keeps what was read up to then.
    return n == 0 ? 1 : 0;
  }

  bool Exists(const std::string& board_path) override {
    struct stat st;
    return BoardStat(board_path, &st) == 1;
  }

  int RealPath(const std::string& board_path, std::string* resolved) override {
    return BoardRealPath(board_path, resolved);
  }

  int InterfaceAddress(const std::string& ifname, std::string* dotted) override {
    return BoardInterfaceAddress(ifname, dotted);
  }

  bool PowerOpen() override {
    // An open line is reused; after a failed open gpio_ is still null, so the next call tries
    // again.
    if (!gpio_) gpio_ = bbGpioInit(kWifiPowerLine);
    return gpio_ != nullptr;
  }
  void PowerSet(int level) override {
    // Needs a PowerOpen that returned true, as gpio_ is used unchecked.
    bbGpioDirection(gpio_, 1, level);
    bbGpioSetValue(gpio_, level);
  }
  void PowerRelease() override {
    if (gpio_) bbGpioDeinit(gpio_);
    // Null makes a second release do nothing and lets PowerOpen open the line again.
    gpio_ = nullptr;
  }

  void Sleep(int ms) override {
    // Split because nanosleep wants the nanoseconds below one second: 1500 ms becomes 1 s and
    // 500000000 ns.
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);  // a signal ends it early
  }

  int Send(const IPC_MESSAGE& message) override { return IPCMessageSend(message); }
  int Receive(IPC_MESSAGE* message) override { return IPCMessageReceive(message, IPC_MSG_TYPE_CONNECT, 1); }

 private:
  BB_GPIO* gpio_ = nullptr;
};

BoardSeam g_board;
WifiSeam* g_seam = &g_board;

}  // namespace

WifiSeam& WifiSeamInUse() { return *g_seam; }
// The pointer is kept, not owned, so a test's seam must outlive its use here.
void WifiSetSeamForTest(WifiSeam* seam) { g_seam = seam ? seam : &g_board; }
