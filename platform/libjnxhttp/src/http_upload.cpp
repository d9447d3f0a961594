/*
 * Turns a multipart body into keys and stored files with libmicrohttpd's post processor. Begin
 * creates the processor, Feed pushes bytes through Iterate into OnData, and Finish flushes it,
 * ends the last part and renames the temporary files. A failure in a part is kept in error_ as an
 * HTTP status, and Iterate then refuses further data. Feed and Finish need a Begin that returned
 * 1, and no Feed may follow Finish.
 */
#include "http_upload.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board.h"
#include "board/board_file.h"
#include "http_log.h"
#include "http_names.h"

namespace jnxhttp {

Upload::Upload(const std::string& root, KeyTable* keys, size_t max_text)
    : root_(root), keys_(keys), max_text_(max_text) {}

Upload::~Upload() {
  if (processor_) {
    error_ = 499;  // what the processor still flushes is dropped
    MHD_destroy_post_processor(processor_);
  }
  RemoveTemps();
}

int Upload::Begin(struct MHD_Connection* connection) {
  processor_ = MHD_create_post_processor(connection, 64 * 1024, &Upload::Iterate, this);
  return processor_ ? 1 : 0;
}

int Upload::Feed(const char* data, size_t size) {
  // A refusal with error_ still 0 comes from the parser itself, so the body is malformed: 400.
  if (MHD_post_process(processor_, data, size) != MHD_YES) return error_ ? error_ : 400;
  return error_;
}

int Upload::Finish() {
  // Destroying the processor can deliver the last bytes through Iterate, so error_ is only final
  // after this call.
  enum MHD_Result whole = MHD_destroy_post_processor(processor_);
  processor_ = nullptr;
  if (error_) return error_;
  if (whole != MHD_YES) {
    kHttpLog.Print(-1, "upload: the multipart body is cut or malformed\n");
    return 400;
  }
  // A part is otherwise ended by the start of the next one, which the last part does not have.
  if (in_part_ && EndPart() != 0) return error_;
  for (Part& f : files_) {
    std::string name = SafeUploadName(f.filename);
    std::string path = root_ + "/" + name;
    // If a rename fails, the files before it stay stored, and the destructor removes the others.
    if (BoardRename(f.temp, path) != 1) {
      kHttpLog.Print(-1, "upload: cannot store \"%s\": %s\n", LogText(name).c_str(), strerror(errno));
      return 500;
    }
    f.temp.clear();
    keys_->Add(f.key, name);
    if (first_stored_.empty()) first_stored_ = path;
    kHttpLog.Print(1, "upload: stored %s (%llu bytes)\n", LogText(path).c_str(), (unsigned long long)f.received);
  }
  return 0;
}

enum MHD_Result Upload::Iterate(void* cls, enum MHD_ValueKind, const char* key, const char* filename,
                                const char*, const char*, const char* data, uint64_t off, size_t size) {
  Upload* self = static_cast<Upload*>(cls);
  if (self->error_) return MHD_NO;
  return self->OnData(key ? key : "", filename, data, off, size) == 0 ? MHD_YES : MHD_NO;
}

int Upload::OnData(const char* key, const char* filename, const char* data, uint64_t off, size_t size) {
  std::string fname = filename ? filename : "";
  bool is_file = filename != nullptr;
  bool same = in_part_ && part_.key == key && part_.filename == fname && (part_.fd >= 0) == is_file;
  // Offset 0 starts a new part, unless the current one has the same key, file name and kind and is
  // still empty. After 5 bytes for key "a", another "a" at offset 0 is a second part.
  if (off == 0 && !(same && part_.received == 0)) {
    if (in_part_ && EndPart() != 0) return error_;
    part_ = Part();
    part_.key = key;
    part_.filename = fname;
    in_part_ = true;
    if (is_file) {
      if (root_.empty() || BoardGuardWrite("upload", root_) != 1) {
        error_ = 500;
        kHttpLog.Print(-1, "upload: no document root to store \"%s\" in\n", LogText(fname).c_str());
        return error_;
      }
      std::string host = BoardPath(root_ + "/.upload-XXXXXX");
      part_.fd = mkostemp(&host[0], O_CLOEXEC);
      if (part_.fd < 0) {
        error_ = 500;
        kHttpLog.Print(-1, "upload: cannot make a temporary file in %s: %s\n", root_.c_str(), strerror(errno));
        return error_;
      }
      // mkostemp replaced the X's in the host path; only its last component is taken over, to get
      // the board path of the same file.
      part_.temp = root_ + "/" + host.substr(host.rfind('/') + 1);
    }
  }
  if (part_.fd >= 0) {
    while (size > 0) {
      // write may take less than asked: if 1000 of 4096 bytes go out, the loop goes on with the
      // other 3096.
      ssize_t n = write(part_.fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = 500;
        kHttpLog.Print(-1, "upload: cannot write \"%s\": %s\n", LogText(part_.filename).c_str(), strerror(errno));
        return error_;
      }
      data += n;
      size -= size_t(n);
      part_.received += uint64_t(n);
    }
    return 0;
  }
  // The limit is for all text parts together: with max_text_ at 100, parts of 60 and 50 bytes end
  // in 413.
  text_bytes_ += size;
  if (text_bytes_ > max_text_) {
    error_ = 413;
    kHttpLog.Print(-1, "upload: the text parts are over %zu bytes\n", max_text_);
    return error_;
  }
  part_.value.append(data, size);
  part_.received += size;
  return 0;
}

int Upload::EndPart() {
  in_part_ = false;
  if (part_.fd >= 0) {
    int r = close(part_.fd);
    // Cleared before the result is checked, so that RemoveTemps does not close the same descriptor
    // number again.
    part_.fd = -1;
    if (r != 0) {
      error_ = 500;
      kHttpLog.Print(-1, "upload: cannot write \"%s\": %s\n", LogText(part_.filename).c_str(), strerror(errno));
      return error_;
    }
    if (part_.filename.empty() && part_.received == 0) {
      BoardUnlink(part_.temp);  // a form's empty file field
    } else {
      files_.push_back(part_);
    }
    // The copy in files_ now owns the temporary file.
    part_.temp.clear();
    return 0;
  }
  if (part_.value.find('\0') != std::string::npos) {
    error_ = 400;
    kHttpLog.Print(-1, "upload: a text part holds a NUL\n");
    return error_;
  }
  // A text part without a name is dropped and is no error.
  if (!part_.key.empty()) keys_->Add(part_.key, part_.value);
  return 0;
}

void Upload::RemoveTemps() {
  if (part_.fd >= 0) close(part_.fd);
  part_.fd = -1;
  if (!part_.temp.empty()) BoardUnlink(part_.temp);
  part_.temp.clear();
  for (Part& f : files_) {
    if (!f.temp.empty()) BoardUnlink(f.temp);
    f.temp.clear();
  }
}

}  // namespace jnxhttp
