/*
 * Stores the settings image in a checksummed binary file and reads it back. Saving encodes the
 * image into a string, writes that to a temporary file beside the target, flushes it and renames
 * it into place. Loading reads the bytes and hands them to the decoder, which fills the image only
 * after the header, size and checksum have all matched. The encoder and decoder must keep the same
 * field order and offsets.
 */
#include "settings_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "board/board_file.h"
#include "sysenv_hooks.h"
#include "sysenv_log.h"

namespace {

// Lowest byte first, whatever the processor's own order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller must make sure that four bytes exist at this offset. The cast to unsigned char keeps
// a byte of 0x80 or more from being sign-extended over the higher bits.
uint32_t GetU32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

// CRC-32 of the header's first 20 bytes and the payload.
uint32_t Checksum(const std::string& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // Bytes 20 to 23 hold the checksum itself and are left out, so the result is the same before and
  // after it is filled in. The input must be at least kSettingsHeaderSize long.
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), 20);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()) + kSettingsHeaderSize,
              static_cast<uInt>(bytes.size() - kSettingsHeaderSize));
  return static_cast<uint32_t>(crc);
}

int WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  // write may accept only part of the data, so the loop carries on from where it stopped.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no error, so one is supplied for the caller's message.
      if (n == 0) errno = EIO;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return 1;
}

// The folder to flush after a rename: "/data/x" gives "/data", "/x" gives "/", and a bare "x"
// gives ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string EncodeSettings(const SettingsImage& image) {
  std::string out(kSettingsMagic, sizeof(kSettingsMagic));
  PutU32(&out, kSettingsVersion);
  PutU32(&out, SYSENV_ID_COUNT);
  PutU32(&out, static_cast<uint32_t>(kSettingsPayloadSize));
  PutU32(&out, 0);  // checksum, filled below
  for (int32_t v : image.values) PutU32(&out, static_cast<uint32_t>(v));
  PutU32(&out, static_cast<uint32_t>(image.setup_counter));
  char pass[kSysenvPassphraseSize] = {};
  // Copies up to the terminator and at most size - 1 bytes into a zeroed buffer, so the stored
  // field is always terminated and bytes left behind the text do not reach the file.
  memcpy(pass, image.passphrase, strnlen(image.passphrase, sizeof(pass) - 1));
  out.append(pass, sizeof(pass));
  char http[kSysenvHttpPasswordSize] = {};
  memcpy(http, image.http_password, strnlen(image.http_password, sizeof(http) - 1));
  out.append(http, sizeof(http));
  uint32_t crc = Checksum(out);
  std::string crc_bytes;
  PutU32(&crc_bytes, crc);
  // Replaces four bytes with four, so no offset moves.
  out.replace(20, 4, crc_bytes);
  return out;
}

int DecodeSettings(const std::string& bytes, SettingsImage* image, std::string* why) {
  // Comes first because the checks below read at fixed offsets within the header.
  if (bytes.size() < kSettingsHeaderSize) {
    *why = bytes.empty() ? "empty file" : "file cut short (" + std::to_string(bytes.size()) + " bytes)";
    return 0;
  }
  if (memcmp(bytes.data(), kSettingsMagic, sizeof(kSettingsMagic)) != 0) {
    *why = "not a settings file";
    return 0;
  }
  uint32_t version = GetU32(bytes, 8);
  // Version 1 files are still accepted; they have their own payload size and lack the HTTP
  // password.
  if (version != kSettingsVersion && version != 1) {
    *why = "version " + std::to_string(version) + " is not " + std::to_string(kSettingsVersion);
    return 0;
  }
  const size_t want_payload = version == 1 ? kSettingsPayloadSizeV1 : kSettingsPayloadSize;
  uint32_t count = GetU32(bytes, 12);
  uint32_t payload = GetU32(bytes, 16);
  // The counts in the file are only compared with the expected ones; the reads below use the
  // built-in sizes.
  if (count != SYSENV_ID_COUNT || payload != want_payload) {
    *why = "holds " + std::to_string(count) + " settings in " + std::to_string(payload) + " bytes";
    return 0;
  }
  if (bytes.size() != kSettingsHeaderSize + want_payload) {
    *why = "size " + std::to_string(bytes.size()) + " is not " + std::to_string(kSettingsHeaderSize + want_payload);
    return 0;
  }
  if (Checksum(bytes) != GetU32(bytes, 20)) {
    *why = "checksum mismatch";
    return 0;
  }
  size_t at = kSettingsHeaderSize;
  for (int32_t& v : image->values) {
    v = static_cast<int32_t>(GetU32(bytes, at));
    at += 4;
  }
  image->setup_counter = static_cast<int32_t>(GetU32(bytes, at));
  at += 4;
  memcpy(image->passphrase, bytes.data() + at, kSysenvPassphraseSize);
  // Ends the text even if the stored field has no terminator.
  image->passphrase[kSysenvPassphraseSize - 1] = '\0';
  at += kSysenvPassphraseSize;
  // Clears the last byte too, which the copy of size - 1 bytes below leaves alone.
  memset(image->http_password, 0, sizeof(image->http_password));
  // A version 1 file carries no such field, so the default is used.
  if (version == 1)
    memcpy(image->http_password, kSysenvHttpPasswordDefault, sizeof(kSysenvHttpPasswordDefault));
  else
    memcpy(image->http_password, bytes.data() + at, kSysenvHttpPasswordSize - 1);
  return 1;
}

int ReadSettingsFile(const std::string& board_path, SettingsImage* image, std::string* why) {
  int fd = BoardOpen(board_path, O_RDONLY);
  if (fd < 0) {
    *why = errno == ENOENT ? "missing" : std::string("cannot open: ") + strerror(errno);
    return 0;
  }
  std::string bytes;
  char buf[1024];
  // Read one byte past the expected size, so that a longer file is seen.
  while (bytes.size() <= kSettingsFileSize) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::string("cannot read: ") + strerror(errno);
      close(fd);
      return 0;
    }
    // End of file; a file that is too short is left for DecodeSettings to report.
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return DecodeSettings(bytes, image, why);
}

// The target is replaced only by the rename, so a failure before it leaves the old file as it was.
// Each failure path removes the temporary file.
int WriteSettingsFile(const std::string& board_path, const SettingsImage& image) {
  std::string tmp = board_path + ".tmp";
  int fd = BoardOpen(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    kSysenvLog.Print(-1, "WriteSettingsFile: cannot create %s: %s\n", tmp.c_str(), strerror(errno));
    return -1;
  }
  // A temporary file left by a writer that died may have another mode.
  if (fchmod(fd, 0600) != 0 || WriteAll(fd, EncodeSettings(image)) < 0 || fsync(fd) != 0) {
    // Logged before close and BoardUnlink, which could change errno.
    kSysenvLog.Print(-1, "WriteSettingsFile: cannot write %s: %s\n", tmp.c_str(), strerror(errno));
    close(fd);
    BoardUnlink(tmp);
    return -1;
  }
  // close can report a late write error. It is not called again on failure, as the descriptor must
  // not be reused after it.
  if (close(fd) != 0) {
    kSysenvLog.Print(-1, "WriteSettingsFile: cannot write %s: %s\n", tmp.c_str(), strerror(errno));
    BoardUnlink(tmp);
    return -1;
  }
  // Runs once the temporary file is complete and flushed, while the old file is still in place.
  SysenvRunBeforeRenameHook(board_path.c_str());
  if (BoardRename(tmp, board_path) < 0) {
    kSysenvLog.Print(-1, "WriteSettingsFile: cannot replace %s: %s\n", board_path.c_str(), strerror(errno));
    BoardUnlink(tmp);
    return -1;
  }
  // Flushing the folder makes the rename itself last through a power cut. By now the new file is
  // in place, so trouble here does not change the result of 1.
  int dir = BoardOpen(FolderOf(board_path), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    if (fsync(dir) != 0)
      kSysenvLog.Print(-1, "WriteSettingsFile: cannot flush the folder of %s: %s\n", board_path.c_str(),
                       strerror(errno));
    close(dir);
  }
  return 1;
}
