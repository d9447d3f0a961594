// Request keys: percent-decoding, query and url-encoded bodies, numbers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jnxhttp {

// Decodes %XX once ("%2541" gives "%41"); with plus_is_space "+" gives a
// blank. A "%" without two hex digits after it stays as it is.
std::string PercentDecode(std::string_view text, bool plus_is_space);

// The keys of one request in arrival order; the first of duplicates wins.
class KeyTable {
 public:
  // Adds key unless it is there already.
  void Add(std::string key, std::string value);
  // The value, or null when the key is absent.
  const std::string* Find(std::string_view key) const;
  size_t size() const { return keys_.size(); }
  const std::pair<std::string, std::string>& at(size_t i) const { return keys_[i]; }

 private:
  std::vector<std::pair<std::string, std::string>> keys_;
};

// Adds the pairs of a query or url-encoded body ("a=1&b=&c"; a key without
// "=" has an empty value, empty pieces are skipped). 1, or 0 when a decoded
// key or value holds a NUL (nothing after it is added).
int ParseUrlEncoded(std::string_view text, KeyTable* keys);

// A whole decimal number ("-3", "12"; no blanks, no "+") in the int32 range:
// 1 with *value, or 0.
int ParseInt32(std::string_view text, int* value);

// Splits a request target at its first "?" into path and query (both still
// encoded).
void SplitTarget(std::string_view target, std::string_view* path, std::string_view* query);

}  // namespace jnxhttp
