// Inside of the thumbnail store.
#pragma once

#include <string>
#include <vector>

#include "common/log.h"
#include "libqjthumb/libqjthumb.h"

inline constexpr bb::LogModule kThumbDbLog{"[THUMBDB] ", "BB_DEBUG_THUMBDB"};

namespace qjthumb {

// The key of a recording path or name: the text after the last "/" up to the
// next "."; empty when there is none or it is longer than 127 bytes.
std::string Key(const std::string& path_or_name);

// The card whose root holds the path (0 "/mnt/mmc", 1 "/mnt/mmc1"), or -1.
int CardOf(const std::string& path);

// Reads the JPEG of key and channel from card's store without making a
// store that is not there. 1 with *jpeg, 0 when there is none, negative on
// failure.
int FetchJpeg(int card, const std::string& key, int channel, std::vector<unsigned char>* jpeg);

}  // namespace qjthumb
