/*
 * Runs the face kit on single grey pictures: Start builds the configuration, loads the
 * dictionaries and sizes the work buffer, then Analyse passes each picture through the entry
 * points. The configuration holds bare pointers into this object's vectors, so they must stay in
 * place between calls.
 */
#include "kit_session.h"

#include <fstream>
#include <sstream>

#include "pfid_dicts/dicts.h"

namespace pfid_tools {

pfid_config PluginConfig(const KitOptions& o) {
  pfid_config c{};
  c.width = o.width;
  c.height = o.height;
  c.detect_mode = o.detect_mode;
  c.min_face_width = o.min_face_width;
  c.max_faces = 1;
  c.eye_refine = o.detect_mode != PFID_DETECT_HALF;
  c.face_search = {11, 13};
  c.eye_search = {11, 13};
  return c;
}

int KitSession::Start(const std::string& dir, const KitOptions& o) {
  cfg_ = PluginConfig(o);
  bytes_.clear();
  for (const pfid_dicts::DictFile& f : pfid_dicts::kDictFiles) {
    std::ifstream in(dir + "/" + f.name, std::ios::binary);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    // Pushed even when the file did not open, because FillTable matches entries to kinds by index.
    bytes_.push_back(s.str());
  }
  uint32_t size = 0;
  if (int rc = PFID2800001(&cfg_, &size)) return rc;
  work_.assign(size, 0);
  cfg_.work = work_.data();
  return Restart();
}

// Rebuilt at each Restart, since changed dictionary bytes may have moved or resized.
void KitSession::FillTable() {
  table_.clear();
  for (size_t i = 0; i < bytes_.size(); ++i) {
    const std::string& b = bytes_[i];
    // Entries added beyond the known files get kind 0.
    uint32_t kind = i < size_t(pfid_dicts::kDictCount) ? pfid_dicts::kDictFiles[i].kind : 0;
    table_.push_back({b.empty() ? nullptr : b.data(), uint32_t(b.size()), kind});
  }
  cfg_.dicts = table_.data();
  cfg_.dict_count = uint32_t(table_.size());
}

int KitSession::Restart() {
  FillTable();
  return PFID2800002(&cfg_);
}

FrameResult KitSession::Analyse(const uint8_t* grey, uint32_t width, uint32_t height, uint32_t time_stamp) {
  FrameResult r;
  pfid_image img{PFID_IMAGE_GREY, grey, width, height, time_stamp};
  r.detect = PFID2800006(&cfg_, &img, 0, &r.faces);
  // Without a face, parts and gaze stay 0, as on success.
  if (r.detect == 0 && r.faces.count > 0) {
    r.parts = PFID2800007(&cfg_, &img, &r.parts_result);
    r.gaze = PFID2800030(&cfg_, &img, 0, 0, 0, &r.parts_result);
  }
  return r;
}

}  // namespace pfid_tools
