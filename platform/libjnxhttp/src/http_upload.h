// A multipart body: text parts become keys, file parts go to temporary
// files in the document root and get their names once the whole body has
// arrived. A body that never completes leaves no file.
#pragma once

#include <microhttpd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "http_form.h"

namespace jnxhttp {

class Upload {
 public:
  // root: the document root (board path). keys: where text parts go.
  Upload(const std::string& root, KeyTable* keys, size_t max_text);
  ~Upload();  // removes the temporary files that were not stored
  Upload(const Upload&) = delete;
  Upload& operator=(const Upload&) = delete;

  // Starts reading the connection's body: 1, or 0 (no boundary).
  int Begin(struct MHD_Connection* connection);
  // A piece of the body: 0 success, else the HTTP status to fail with.
  int Feed(const char* data, size_t size);
  // The body is complete: stores the files. 0, or the status to fail with.
  int Finish();
  // Board path of the first stored file, or "".
  const std::string& stored() const { return first_stored_; }

 private:
  struct Part {
    std::string key;
    std::string filename;  // empty for a text part
    std::string value;     // a text part's value
    std::string temp;      // a file part's temporary file (board path)
    int fd = -1;
    uint64_t received = 0;
  };

  static enum MHD_Result Iterate(void* cls, enum MHD_ValueKind kind, const char* key, const char* filename,
                                 const char* content_type, const char* transfer_encoding, const char* data,
                                 uint64_t off, size_t size);
  int OnData(const char* key, const char* filename, const char* data, uint64_t off, size_t size);
  int EndPart();
  void RemoveTemps();

  std::string root_;
  KeyTable* keys_;
  size_t max_text_;
  size_t text_bytes_ = 0;
  struct MHD_PostProcessor* processor_ = nullptr;
  bool in_part_ = false;
  Part part_;
  std::vector<Part> files_;  // complete file parts, still temporary
  int error_ = 0;
  std::string first_stored_;
};

}  // namespace jnxhttp
