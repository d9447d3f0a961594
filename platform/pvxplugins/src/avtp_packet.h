// IEEE 1722 packets of a coded video stream (the compressed-video format):
// the Ethernet header, the 24-byte stream header and, for H.264, the 4-byte
// H.264 time stamp, then at most 1,400 bytes of the frame. A frame is cut
// into such fragments; the M bit marks its last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pvxmedia {

constexpr uint16_t kAvtpEthertype = 0x22F0;
constexpr uint8_t kAvtpSubtypeCvf = 0x03;
constexpr uint8_t kCvfFormatRfc = 0x02;
constexpr uint8_t kCvfMjpeg = 0x00;
constexpr uint8_t kCvfH264 = 0x01;
constexpr uint8_t kCvfH265 = 0x03;  // not among the standard's sub-formats: our own
constexpr size_t kAvtpMaxPayload = 1400;
constexpr size_t kEthHeaderSize = 14;
constexpr size_t kCvfHeaderSize = 24;
// The multicast address of the stream's packets.
constexpr uint8_t kAvtpDestination[6] = {0x91, 0xE0, 0xF0, 0x00, 0xFE, 0x00};

struct AvtpStream {
  uint8_t source[6] = {};  // the interface's address
  uint64_t stream_id = 0;  // source address, then the 16-bit channel
  uint8_t format = kCvfH264;
  uint8_t sequence = 0;    // of the next packet
};

// The stream id of an interface address and a channel.
uint64_t AvtpStreamId(const uint8_t mac[6], uint16_t channel);
// The sub-format of a four-character code (H264, H265, MJPG, JPEG).
uint8_t CvfFormatOf(uint32_t fourcc);

// The packets of one frame (whole Ethernet frames), the sequence moving on.
// timestamp_ms goes into the H.264 time stamp (90 kHz).
std::vector<std::vector<uint8_t>> AvtpPackets(AvtpStream* stream, const uint8_t* frame, size_t size,
                                               uint32_t timestamp_ms);

// One packet read back (from its Ethernet header on).
struct AvtpFragment {
  uint64_t stream_id = 0;
  uint8_t sequence = 0;
  uint8_t format = 0;
  bool last = false;  // the M bit
  const uint8_t* payload = nullptr;
  size_t size = 0;
};
// false for another kind of packet or a malformed one.
bool ParseAvtp(const uint8_t* packet, size_t size, AvtpFragment* out);

}  // namespace pvxmedia
