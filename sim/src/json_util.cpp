/*
 * Builds, reads and prints JSON through json-c, each wrapper owning one reference that its
 * destructor gives back. The setters return the wrapper itself, so calls can be chained, and a
 * nested value is moved in through Release, which leaves its giver empty. A wrapper without an
 * object, after a move or a failed parse, ignores new members and prints as null.
 */
#include "json_util.h"

#include <cstdio>
#include <cstring>

namespace sim {

json_object* NewFixed(double value, int decimals) {
  // json-c prints the number with the text made here, so 1.5 with 2 decimals appears as 1.50.
  char text[64];
  snprintf(text, sizeof(text), "%.*f", decimals, value);
  return json_object_new_double_s(value, text);
}

Json::Json() : obj_(json_object_new_object()) {}
Json::Json(json_object* obj) : obj_(obj ? obj : json_object_new_object()) {}
Json::Json(Json&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
Json& Json::operator=(Json&& other) noexcept {
  if (this != &other) {
    if (obj_) json_object_put(obj_);
    obj_ = other.obj_;
    other.obj_ = nullptr;
  }
  return *this;
}
Json::~Json() {
  if (obj_) json_object_put(obj_);
}

Json Json::Array() { return Json(json_object_new_array()); }

Json Json::Parse(const std::string& text) {
  json_tokener* tok = json_tokener_new();
  json_object* obj = json_tokener_parse_ex(tok, text.c_str(), static_cast<int>(text.size()));
  bool complete = json_tokener_get_error(tok) == json_tokener_success;
  json_tokener_free(tok);
  if (!complete || !obj || !json_object_is_type(obj, json_type_object)) {
    if (obj) json_object_put(obj);
    // The default constructor makes an object, so that one is given back to reach the state in
    // which ok() is false.
    Json empty;
    json_object_put(empty.obj_);
    empty.obj_ = nullptr;
    return empty;
  }
  return Json(obj);
}

Json& Json::Set(const char* key, const std::string& value) {
  if (obj_) json_object_object_add(obj_, key, json_object_new_string_len(value.data(), static_cast<int>(value.size())));
  return *this;
}
// Without this overload a string literal would convert to bool rather than to std::string and be
// stored as true.
Json& Json::Set(const char* key, const char* value) { return Set(key, std::string(value ? value : "")); }
Json& Json::Set(const char* key, int value) {
  if (obj_) json_object_object_add(obj_, key, json_object_new_int(value));
  return *this;
}
Json& Json::Set(const char* key, long value) {
  if (obj_) json_object_object_add(obj_, key, json_object_new_int64(value));
  return *this;
}
Json& Json::Set(const char* key, bool value) {
  if (obj_) json_object_object_add(obj_, key, json_object_new_boolean(value));
  return *this;
}
Json& Json::SetFixed(const char* key, double value, int decimals) {
  if (obj_) json_object_object_add(obj_, key, NewFixed(value, decimals));
  return *this;
}
Json& Json::SetNull(const char* key) {
  if (obj_) json_object_object_add(obj_, key, nullptr);
  return *this;
}
Json& Json::Set(const char* key, Json value) {
  // Release hands the reference over; otherwise the destructor of value would free the new member.
  // A value without an object is stored as JSON null.
  if (obj_) json_object_object_add(obj_, key, value.Release());
  return *this;
}
Json& Json::Push(Json value) {
  if (obj_) json_object_array_add(obj_, value.Release());
  return *this;
}
Json& Json::Push(const std::string& value) {
  if (obj_) json_object_array_add(obj_, json_object_new_string_len(value.data(), static_cast<int>(value.size())));
  return *this;
}
Json& Json::Push(int value) {
  if (obj_) json_object_array_add(obj_, json_object_new_int(value));
  return *this;
}

// The result is borrowed from obj_, so the caller must not put it. json-c keeps JSON null as a
// null pointer, so a null member looks like a missing one.
json_object* Json::Get(const char* key) const {
  json_object* v = nullptr;
  if (obj_ && json_object_is_type(obj_, json_type_object)) json_object_object_get_ex(obj_, key, &v);
  return v;
}

std::string Json::Str(const char* key) const {
  json_object* v = Get(key);
  if (!v) return "";
  if (json_object_is_type(v, json_type_string))
    return std::string(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
  // Other types come back as their JSON text, the number 7 as "7".
  return json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
}

std::string Json::Text() const {
  if (!obj_) return "null";
  return json_object_to_json_string_ext(obj_, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
}

json_object* Json::Release() {
  json_object* o = obj_;
  obj_ = nullptr;
  return o;
}

}  // namespace sim
