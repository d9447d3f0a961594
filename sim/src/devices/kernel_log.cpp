// The kernel's message buffer as the board shows it: the board file
// "/sim/dmesg.txt" (a few kernel lines, laid out at power-on) and the
// stand-in "dmesg", which prints it. A test may write its own lines there.
#include <cstdio>

#include "board/host_file.h"
#include "device.h"

namespace sim {

namespace {

constexpr char kDmesgFile[] = "/sim/dmesg.txt";

const char kKernelLines[] =
    "[    0.000000] Booting Linux on physical CPU 0x0\n"
    "[    0.000000] Linux version 4.9.118 (builder@board) #1 SMP PREEMPT\n"
    "[    0.000000] CPU: ARMv7 Processor [410fc075] revision 5 (ARMv7), cr=10c5387d\n"
    "[    1.204113] sunxi-mmc sdc0: sdc set ios: clk 50000000Hz bm PP pm ON vdd 3.3V width 4 timing SD-HS(SDR25)\n"
    "[    1.318920] mmcblk0: mmc0:aaaa SD16G 14.8 GiB\n"
    "[    1.320447]  mmcblk0: p1\n"
    "[    2.011586] FAT-fs (mmcblk0p1): Volume was not properly unmounted. Some data may be corrupt.\n"
    "[    3.550174] vin_video0: open, video buffer ready\n"
    "[    3.881022] venc: init, clock 300000000\n"
    "[   12.403315] usb 1-1: new high-speed USB device number 2 using sunxi-ehci\n"
    "[   75.125004] venc: channel 0 idle\n"
    "[   75.201117] vin_video0: close\n";

std::vector<DeviceFile> KernelLogFiles() { return {{kDmesgFile, kKernelLines, false}}; }

// dmesg: the message buffer, as the board file holds it.
int RunDmesg(const std::string& root, int argc, char**) {
  if (argc != 1) {
    fprintf(stderr, "usage: dmesg\n");
    return 1;
  }
  std::string text;
  if (HostReadWhole(root + kDmesgFile, &text) <= 0) {
    fprintf(stderr, "dmesg: cannot read the kernel messages\n");
    return 1;
  }
  fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

class KernelLog : public Device {
 public:
  using Device::Device;
};

const RegisterDevice kKernelLog({"kernel_log", 101, &KernelLogFiles, {}, &MakeDevice<KernelLog>,
                                 {{"dmesg", &RunDmesg}}});

}  // namespace

}  // namespace sim
