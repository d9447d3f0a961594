/*
 * Turns the raw text of a request target or url-encoded body into decoded keys. SplitTarget cuts
 * off the query, and ParseUrlEncoded cuts it into pairs, which KeyTable stores. Cutting comes
 * before PercentDecode, so an encoded "&" or "=" stays part of its value. ParseInt32 is applied
 * later, when a caller asks for a stored value as a number.
 */
#include "http_form.h"

#include <charconv>

namespace jnxhttp {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie within the text, so a final "%4" is copied as it stands.
    if (c == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(char(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

void KeyTable::Add(std::string key, std::string value) {
  // The server adds the query's keys first, so they win over the same keys in a url-encoded body.
  if (Find(key)) return;
  keys_.emplace_back(std::move(key), std::move(value));
}

const std::string* KeyTable::Find(std::string_view key) const {
  for (const auto& kv : keys_) {
    if (kv.first == key) return &kv.second;
  }
  return nullptr;
}

int ParseUrlEncoded(std::string_view text, KeyTable* keys) {
  size_t start = 0;
  // After the last piece start is size + 1, which ends the loop; a trailing "&" gives one more,
  // empty piece.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string key = PercentDecode(piece.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? std::string() : PercentDecode(piece.substr(eq + 1), true);
    // Callers get values as C strings, which a NUL would cut short.
    if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) return 0;
    if (!key.empty()) keys->Add(std::move(key), std::move(value));
  }
  return 1;
}

int ParseInt32(std::string_view text, int* value) {
  if (text.empty()) return 0;
  int v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  // "12x" stops before the end and "2147483648" is out of range; both leave *value alone.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  *value = v;
  return 1;
}

void SplitTarget(std::string_view target, std::string_view* path, std::string_view* query) {
  size_t q = target.find('?');
  *path = target.substr(0, q);
  *query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

}  // namespace jnxhttp
