/*
 * Cleans names and texts from outside before they reach a header, the card or a log line. Download
 * and upload names both lose their folder part in BaseName and then have control bytes replaced.
 * LogText escapes instead of replacing, so the original bytes can still be read from the log.
 */
#include "http_names.h"

#include <strings.h>

#include <cstdio>

namespace jnxhttp {

namespace {

std::string_view BaseName(std::string_view name) {
  // Either separator counts, whatever the client's system: "C:\clips\a.avi" gives "a.avi".
  size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Bytes from 0x80 up are not control bytes here, so UTF-8 names pass unchanged.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string SafeDownloadName(std::string_view name, std::string_view fallback) {
  std::string out;
  // A quote would end the quoted filename early, and a line break would end the header.
  for (char c : BaseName(name)) out.push_back(IsControl((unsigned char)c) || c == '"' ? '_' : c);
  // The recursion ends because "download" is itself a usable name.
  if (out.empty() || out == "." || out == "..") out = SafeDownloadName(fallback, "download");
  return out;
}

std::string Disposition(const char* disposition, std::string_view name, std::string_view fallback) {
  return std::string(disposition) + "; filename=\"" + SafeDownloadName(name, fallback) + "\"";
}

std::string SafeUploadName(std::string_view name) {
  std::string_view base = BaseName(name);
  while (!base.empty() && base.front() == '.') base.remove_prefix(1);
  std::string out;
  for (char c : base) out.push_back(IsControl((unsigned char)c) ? '_' : c);
  if (out.size() > 255) out.resize(255);
  // A name of dots alone, such as "...", ends up here.
  if (out.empty()) out = "upload";
  return out;
}

const char* ContentTypeFor(std::string_view name) {
  static const struct {
    const char* ext;
    const char* type;
  } kTypes[] = {
      {"avi", "video/x-msvideo"}, {"mp4", "video/mp4"},        {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},     {"png", "image/png"},        {"bmp", "image/bmp"},
      {"json", "application/json"}, {"gz", "application/gzip"}, {"zip", "application/zip"},
      {"txt", "text/plain"},      {"log", "text/plain"},       {"ini", "text/plain"},
      {"html", "text/html"},      {"htm", "text/html"},        {"wav", "audio/wav"},
  };
  std::string_view base = BaseName(name);
  // Searched in the base name, so the dot in "/a.b/file" is not taken for an extension.
  size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(base.substr(dot + 1));
    for (const auto& t : kTypes) {
      if (strcasecmp(ext.c_str(), t.ext) == 0) return t.type;
    }
  }
  return "application/octet-stream";
}

std::string LogText(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char u = (unsigned char)c;
    // The backslash is escaped too, so a literal "\x0a" in the text cannot pass for an escaped
    // line feed.
    if (u < 0x20 || u >= 0x7f || c == '\\') {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace jnxhttp
