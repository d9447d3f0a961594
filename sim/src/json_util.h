// A small owning wrapper of json-c objects, for events and answers.
#pragma once

#include <json-c/json.h>

#include <string>

namespace sim {

class Json {
 public:
  // A new empty object.
  Json();
  // Takes ownership of obj (null gives an empty object).
  explicit Json(json_object* obj);
  Json(Json&& other) noexcept;
  Json& operator=(Json&& other) noexcept;
  Json(const Json&) = delete;
  Json& operator=(const Json&) = delete;
  ~Json();

  static Json Array();
  // Parses text; an empty object (ok() false) when it is no JSON.
  static Json Parse(const std::string& text);

  bool ok() const { return obj_ != nullptr; }
  Json& Set(const char* key, const std::string& value);
  Json& Set(const char* key, const char* value);
  Json& Set(const char* key, int value);
  Json& Set(const char* key, long value);
  Json& Set(const char* key, bool value);
  // A number printed with that many decimals.
  Json& SetFixed(const char* key, double value, int decimals);
  Json& SetNull(const char* key);
  Json& Set(const char* key, Json value);
  // Array append.
  Json& Push(Json value);
  Json& Push(const std::string& value);
  Json& Push(int value);

  // Member access (null when missing or not an object).
  json_object* Get(const char* key) const;
  std::string Str(const char* key) const;

  std::string Text() const;
  json_object* get() const { return obj_; }
  json_object* Release();

 private:
  json_object* obj_;
};

// A number with that many decimals as a json-c value.
json_object* NewFixed(double value, int decimals);

}  // namespace sim
