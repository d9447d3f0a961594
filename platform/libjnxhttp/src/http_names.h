// Names that leave or enter the server: download names in the answer's
// header, upload names on the card, content types, paths in log lines.
#pragma once

#include <string>
#include <string_view>

namespace jnxhttp {

// The base name (after the last "/" or "\") with quotes, backslashes, CR, LF
// and other control bytes replaced by "_"; fallback when nothing is left.
std::string SafeDownloadName(std::string_view name, std::string_view fallback);

// The Content-Disposition value for a name: disposition; filename="safe".
std::string Disposition(const char* disposition, std::string_view name, std::string_view fallback);

// The base name of an uploaded file as it is stored: no folder part, no
// leading dots, control bytes replaced, at most 255 bytes; "upload" when
// nothing is left.
std::string SafeUploadName(std::string_view name);

// Content type by file extension (case does not matter); octet-stream for
// the others.
const char* ContentTypeFor(std::string_view name);

// A text for a log line: control bytes and bytes of 0x7f and above as \xNN.
std::string LogText(std::string_view text);

}  // namespace jnxhttp
