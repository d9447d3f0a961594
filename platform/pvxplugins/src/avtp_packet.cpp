/*
 * Cuts a coded frame into Ethernet packets with a compressed-video header, and reads such a packet
 * back. The caller keeps the stream state between frames, so the sequence number runs on from one
 * frame to the next. Writer and parser use the same offsets and must be changed together.
 */
#include "avtp_packet.h"

#include <algorithm>
#include <cstring>

#include "libpvxcore/libpvxcore.h"

namespace pvxmedia {
namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

}  // namespace

uint64_t AvtpStreamId(const uint8_t mac[6], uint16_t channel) {
  uint64_t id = 0;
  for (int i = 0; i < 6; ++i) id = id << 8 | mac[i];
  // Address 02:00:00:00:00:01 with channel 5 gives 0x0200000000010005.
  return id << 16 | channel;
}

uint8_t CvfFormatOf(uint32_t fourcc) {
  if (fourcc == PVX_FOURCC('H', '2', '6', '5')) return kCvfH265;
  if (fourcc == PVX_FOURCC('M', 'J', 'P', 'G') || fourcc == PVX_FOURCC('J', 'P', 'E', 'G')) return kCvfMjpeg;
  return kCvfH264;
}

std::vector<std::vector<uint8_t>> AvtpPackets(AvtpStream* s, const uint8_t* frame, size_t size,
                                               uint32_t timestamp_ms) {
  std::vector<std::vector<uint8_t>> packets;
  // H.264 payloads start with a 4-byte timestamp, which also counts in the length field: 1000
  // bytes of data are announced as 1004.
  size_t extra = s->format == kCvfH264 ? 4 : 0;
  size_t at = 0;
  // The body runs at least once, so an empty frame still yields one packet, marked as the last.
  do {
    size_t n = std::min(kAvtpMaxPayload, size - at);
    bool last = at + n == size;
    std::vector<uint8_t> p(kEthHeaderSize + kCvfHeaderSize + extra + n, 0);
    memcpy(p.data(), kAvtpDestination, 6);
    memcpy(p.data() + 6, s->source, 6);
    Put16(p.data() + 12, kAvtpEthertype);
    uint8_t* h = p.data() + kEthHeaderSize;
    h[0] = kAvtpSubtypeCvf;
    h[1] = 0x80;  // stream id valid, version 0, no media clock restart, no gPTP time
    // One byte wide, so it wraps from 255 to 0.
    h[2] = s->sequence++;
    for (int i = 0; i < 8; ++i) h[4 + i] = uint8_t(s->stream_id >> (56 - 8 * i));
    h[16] = kCvfFormatRfc;
    h[17] = s->format;
    Put16(h + 20, uint16_t(extra + n));
    h[22] = uint8_t((extra ? 0x20 : 0) | (last ? 0x10 : 0));  // ptv, M
    // Milliseconds become 90 kHz ticks, 40 ms being 3600; the product wraps modulo 2^32.
    if (extra) Put32(h + kCvfHeaderSize, timestamp_ms * 90u);
    if (n) memcpy(h + kCvfHeaderSize + extra, frame + at, n);
    packets.push_back(std::move(p));
    at += n;
  } while (at < size);
  return packets;
}

bool ParseAvtp(const uint8_t* p, size_t size, AvtpFragment* out) {
  if (size < kEthHeaderSize + kCvfHeaderSize || Get16(p + 12) != kAvtpEthertype) return false;
  const uint8_t* h = p + kEthHeaderSize;
  if (h[0] != kAvtpSubtypeCvf || !(h[1] & 0x80) || h[16] != kCvfFormatRfc) return false;
  size_t length = Get16(h + 20);
  size_t extra = h[17] == kCvfH264 ? 4 : 0;
  // The first test keeps length - extra from wrapping below zero. The second accepts trailing
  // bytes, such as Ethernet padding, but no payload beyond the packet.
  if (length < extra || kEthHeaderSize + kCvfHeaderSize + length > size) return false;
  out->stream_id = 0;
  for (int i = 0; i < 8; ++i) out->stream_id = out->stream_id << 8 | h[4 + i];
  out->sequence = h[2];
  out->format = h[17];
  out->last = (h[22] & 0x10) != 0;
  // Points into the caller's packet without a copy, so it is valid only as long as that buffer.
  out->payload = h + kCvfHeaderSize + extra;
  out->size = length - extra;
  return true;
}

}  // namespace pvxmedia
