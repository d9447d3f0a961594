// The store's file: a header (magic, version, count, payload size, CRC-32)
// and the payload (the 131 values, the set-up-helper counter, the Wi-Fi
// passphrase and, from version 2 on, the HTTP password), all integers
// little-endian. A version-1 file is still read (its HTTP password is the
// default).
#pragma once

#include <stdint.h>

#include <string>

#include "libqjsysenv/sysenv_ids.h"

inline constexpr int kSysenvPassphraseSize = 64;  // 63 characters and the NUL
inline constexpr int kSysenvHttpPasswordSize = 32;  // 31 characters and the NUL
inline constexpr char kSysenvHttpPasswordDefault[] = "40917263";

struct SettingsImage {
  int32_t values[SYSENV_ID_COUNT];
  int32_t setup_counter;
  char passphrase[kSysenvPassphraseSize];  // NUL-terminated
  char http_password[kSysenvHttpPasswordSize];  // NUL-terminated
};

inline constexpr char kSettingsMagic[8] = {'B', 'B', 'S', 'Y', 'S', 'E', 'N', 'V'};
inline constexpr uint32_t kSettingsVersion = 2;
inline constexpr size_t kSettingsHeaderSize = 24;
inline constexpr size_t kSettingsPayloadSizeV1 = SYSENV_ID_COUNT * 4 + 4 + kSysenvPassphraseSize;
inline constexpr size_t kSettingsPayloadSize = kSettingsPayloadSizeV1 + kSysenvHttpPasswordSize;
inline constexpr size_t kSettingsFileSize = kSettingsHeaderSize + kSettingsPayloadSize;

std::string EncodeSettings(const SettingsImage& image);

// 1 with *image filled when bytes hold a whole, unchanged set of this version
// or version 1;
// 0 with the reason in *why otherwise. The values are not range-checked.
int DecodeSettings(const std::string& bytes, SettingsImage* image, std::string* why);

// Reads and decodes a board path: 1, or 0 with the reason (missing, unreadable,
// damaged) in *why.
int ReadSettingsFile(const std::string& board_path, SettingsImage* image, std::string* why);

// Replaces a board path atomically with the encoded set: a temporary file next
// to it (mode 0600), written and fsync'ed, renamed over it, then the folder
// fsync'ed. 1, or -1 (logged; the old file is left whole).
int WriteSettingsFile(const std::string& board_path, const SettingsImage& image);
