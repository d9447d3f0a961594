// pvxavbsink: sends the coded stream as IEEE 1722 packets (compressed-video
// format, avtp_packet.h) on a raw packet socket of "ethname", stream id the
// interface's address and "channel". Under a board root the board's
// interface names map to host interfaces through "/sim/net.ifmap" (lines
// "eth0 lo"; without the file every name maps to "lo"). Only the loopback
// interface is used, so that nothing leaves the machine. A name refused, an
// interface refused or no permission for raw sockets is posted once and the
// sink then drops what it gets: the rest of the pipe runs on. There is no
// network time, no stream reservation and no traffic shaping.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "avtp_packet.h"
#include "board/board.h"
#include "board/host_file.h"
#include "doruvizizi/doruvizizi.h"
#include "libpvxcore/libpvxcore.h"
#include "plugin_props.h"

namespace {

using pvxplug::Post;

constexpr const char* kModule = "pvxavbsink";
constexpr const char* kIfMap = "/sim/net.ifmap";
constexpr const char* kDefaultHost = "lo";

struct Sink {
  std::mutex lock;
  std::string ethname = "eth0";
  int64_t channel = 0;
  // The run.
  int fd = -1;
  int ifindex = 0;
  pvxmedia::AvtpStream stream;
  bool send_failed = false;
  uint64_t frames = 0, packets = 0;
};

struct AvbInstance {
  pvx_plugin_base base;
  Sink* s;
};

Sink* Of(void* instance) { return static_cast<AvbInstance*>(instance)->s; }

// [A-Za-z0-9._-]{1,15}: the name goes into a socket address.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() >= IFNAMSIZ) return false;
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

// The host interface of a board interface name.
std::string HostInterface(const std::string& board_name) {
  if (!BoardHasRoot()) return board_name;
  std::string text;
  if (HostReadWhole(BoardPath(kIfMap), &text) <= 0) return kDefaultHost;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string from, to;
    if (words >> from >> to && from == board_name) return to;
  }
  return kDefaultHost;
}

void Refuse(void* instance, int detail, const std::string& text) {
  Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_NETWORK, detail), "%s; this sink sends nothing", text.c_str());
}

void CloseSocket(Sink* s) {
  if (s->fd >= 0) close(s->fd);
  s->fd = -1;
}

int AvbSetformat(void* instance, const pvx_structure* st) {
  Sink* s = Of(instance);
  std::lock_guard<std::mutex> lk(s->lock);
  pvxplug::ReadText(st, "ethname", &s->ethname);
  pvxplug::ReadNumber(st, "channel", &s->channel);
  return 0;
}

// Opens the socket on the interface; false (posted) when refused.
bool OpenSocket(void* instance, Sink* s) {
  if (!ValidName(s->ethname)) {
    Refuse(instance, PVX_NETWORK_BAD_NAME, "interface name refused (letters, digits, '.', '_', '-'; 1 to 15)");
    return false;
  }
  std::string host = HostInterface(s->ethname);
  if (!ValidName(host)) {
    Refuse(instance, PVX_NETWORK_BAD_NAME, s->ethname + ": the mapped host name is refused");
    return false;
  }
  int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);  // protocol 0: it receives nothing
  if (fd < 0) {
    int err = errno;
    Refuse(instance, err == EPERM || err == EACCES ? PVX_NETWORK_NO_PERMISSION : PVX_NETWORK_REFUSED,
           std::string("no raw packet socket: ") + strerror(err) + (err == EPERM ? " (CAP_NET_RAW needed)" : ""));
    return false;
  }
  struct ifreq req;
  memset(&req, 0, sizeof req);
  memcpy(req.ifr_name, host.c_str(), host.size());
  if (ioctl(fd, SIOCGIFFLAGS, &req) != 0) {
    close(fd);
    Refuse(instance, PVX_NETWORK_REFUSED, s->ethname + " (host " + host + "): no such interface");
    return false;
  }
  if (!(req.ifr_flags & IFF_LOOPBACK)) {
    close(fd);
    Refuse(instance, PVX_NETWORK_REFUSED,
           s->ethname + " (host " + host + ") is not the loopback interface: only loopback is used");
    return false;
  }
  uint8_t mac[6] = {};
  if (ioctl(fd, SIOCGIFHWADDR, &req) == 0) memcpy(mac, req.ifr_hwaddr.sa_data, 6);
  s->ifindex = int(if_nametoindex(host.c_str()));
  if (s->ifindex == 0) {
    close(fd);
    Refuse(instance, PVX_NETWORK_REFUSED, s->ethname + " (host " + host + "): no interface index");
    return false;
  }
  s->fd = fd;
  s->stream = pvxmedia::AvtpStream{};
  memcpy(s->stream.source, mac, 6);
  s->stream.stream_id = pvxmedia::AvtpStreamId(mac, uint16_t(s->channel));
  JNX_Trace(kModule, 1, kModule, "start", "%s on host %s, stream %016llx\n", s->ethname.c_str(), host.c_str(),
            static_cast<unsigned long long>(s->stream.stream_id));
  return true;
}

int AvbStart(void* instance) {
  Sink* s = Of(instance);
  std::lock_guard<std::mutex> lk(s->lock);
  CloseSocket(s);
  s->send_failed = false;
  s->frames = s->packets = 0;
  OpenSocket(instance, s);
  return 0;
}

int AvbChain(void* instance, pvx_buffer* b) {
  Sink* s = Of(instance);
  std::lock_guard<std::mutex> lk(s->lock);
  if (s->fd < 0 || s->send_failed) return 0;
  s->stream.format = pvxmedia::CvfFormatOf(pvx_buffer_get_fourcc(b));
  std::vector<uint8_t> frame;
  for (int i = 0; i < pvx_buffer_get_memcnt(b); ++i) {
    const pvx_memory* m = pvx_buffer_get_memory(b, i);
    const uint8_t* p = static_cast<const uint8_t*>(m->addr);
    frame.insert(frame.end(), p, p + m->size);
  }
  struct sockaddr_ll to;
  memset(&to, 0, sizeof to);
  to.sll_family = AF_PACKET;
  to.sll_protocol = htons(pvxmedia::kAvtpEthertype);
  to.sll_ifindex = s->ifindex;
  to.sll_halen = 6;
  memcpy(to.sll_addr, pvxmedia::kAvtpDestination, 6);
  for (const std::vector<uint8_t>& p :
       pvxmedia::AvtpPackets(&s->stream, frame.data(), frame.size(), pvx_buffer_get_timestamp(b))) {
    ssize_t n;
    do {
      n = sendto(s->fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (n < 0 && errno == EINTR);
    if (n != ssize_t(p.size())) {
      s->send_failed = true;
      Post(instance, kModule, uint32_t(s->frames), PVX_ERROR(PVX_CAT_NETWORK, PVX_NETWORK_SEND_FAILED),
           "send failed after %llu frames: %s; this sink sends no more", static_cast<unsigned long long>(s->frames),
           n < 0 ? strerror(errno) : "cut short");
      return 0;
    }
    ++s->packets;
  }
  ++s->frames;
  return 0;
}

int AvbStop(void* instance) {
  Sink* s = Of(instance);
  std::lock_guard<std::mutex> lk(s->lock);
  if (s->fd >= 0)
    JNX_Trace(kModule, 1, kModule, "stop", "%llu frames in %llu packets\n", static_cast<unsigned long long>(s->frames),
              static_cast<unsigned long long>(s->packets));
  CloseSocket(s);
  return 0;
}

int AvbFinalize(void* instance) {
  Sink* s = Of(instance);
  if (!s) return 0;
  CloseSocket(s);
  delete s;
  static_cast<AvbInstance*>(instance)->s = nullptr;
  return 0;
}

int AvbInit(void* instance) {
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<AvbInstance*>(instance);
  self->s = new (std::nothrow) Sink;
  if (!self->s) return -1;
  self->base.chain = AvbChain;
  self->base.setformat = AvbSetformat;
  self->base.start = AvbStart;
  self->base.stop = AvbStop;
  self->base.finalize = AvbFinalize;
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  *desc = pvx_plugin_desc{"pvxavbsink", "road recorder", sizeof(AvbInstance), AvbInit};
  return 0;
}
