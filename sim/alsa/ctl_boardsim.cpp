// The control plugin of the simulated board's sound card ("type boardsim"):
// the codec's mixer controls, their values kept in the board root's mixer
// state file so that every program of the board and the simulator share
// them. Each set drops a note for the simulator's event log.
//
//   ctl.default { type boardsim state "<root>/sim/mixer.state" notes "<root>/sim/alsa/notes" }
//   ctl_type.boardsim { lib "<folder of boardsim>/libasound_module_ctl_boardsim.so" }
//
// The list of controls is taken when the handle opens; values are read and
// written through the file at each access. A control marked hidden is left
// out of the list, one marked fail refuses every set (EIO).
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sound_state.h"

namespace {

using simsound::Control;

// One open handle of the card. It is allocated when the plugin opens and freed by Close;
// ext.private_data points back to it, which is how the callbacks find it. A control's position in
// listed is its ALSA key, so listed must not change order or size while the handle is open.
struct Card {
  snd_ctl_ext_t ext{};
  std::string state;
  std::string notes;
  std::vector<Control> listed;  // at open, without the hidden ones
  int pipe_fd[2] = {-1, -1};    // poll descriptor that never fires
};

Card* Of(snd_ctl_ext_t* ext) { return static_cast<Card*>(ext->private_data); }

// The key type is unsigned, so SND_CTL_EXT_KEY_NOT_FOUND, which is -1 converted, is a huge number
// and fails this test too.
bool Valid(Card* card, snd_ctl_ext_key_t key) { return key < card->listed.size(); }

// Builds the JSON by hand: a refused set carries "error", an accepted one carries "was", the value
// before it. WriteNote's result is dropped, so a missing notes folder does not make a mixer set
// fail. Without a notes path nothing is written.
void Note(Card* card, const Control& c, long value, long was, const char* error) {
  if (card->notes.empty()) return;
  std::string json = "{\"src\":\"mixer\",\"control\":" + simsound::JsonString(c.name) +
                     ",\"kind\":" + simsound::JsonString(simsound::KindText(c.kind)) +
                     ",\"value\":" + std::to_string(value);
  if (error) {
    json += ",\"error\":" + simsound::JsonString(error);
  } else {
    json += ",\"was\":" + std::to_string(was);
  }
  simsound::WriteNote(card->notes, json + "}");
}

// Serves both as ALSA's close callback and as the clean-up when creating the handle fails. ext
// lies inside the card, so it must not be touched after the delete.
void Close(snd_ctl_ext_t* ext) {
  Card* card = Of(ext);
  for (int fd : card->pipe_fd)
    if (fd >= 0) close(fd);
  delete card;
}

int ElemCount(snd_ctl_ext_t* ext) { return static_cast<int>(Of(ext)->listed.size()); }

int ElemList(snd_ctl_ext_t* ext, unsigned int offset, snd_ctl_elem_id_t* id) {
  Card* card = Of(ext);
  // offset counts through listed just as a key does, so the element given here at offset 2 is the
  // one FindElem answers with key 2.
  if (offset >= card->listed.size()) return -EINVAL;
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, simsound::ElementName(card->listed[offset]).c_str());
  return 0;
}

// Matches the full element name, suffix included, by a linear search. Elements here have index 0
// in the mixer interface, so other ids are turned away before the names are compared.
snd_ctl_ext_key_t FindElem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  Card* card = Of(ext);
  if (snd_ctl_elem_id_get_interface(id) != SND_CTL_ELEM_IFACE_MIXER || snd_ctl_elem_id_get_index(id) != 0)
    return SND_CTL_EXT_KEY_NOT_FOUND;
  const char* name = snd_ctl_elem_id_get_name(id);
  for (size_t i = 0; i < card->listed.size(); ++i)
    if (simsound::ElementName(card->listed[i]) == name) return i;
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

// Switches are reported as booleans and volumes as integers, with a single value per element,
// which is why the read and write callbacks handle one long.
int GetAttribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned int* acc, unsigned int* count) {
  Card* card = Of(ext);
  if (!Valid(card, key)) return -EINVAL;
  *type = card->listed[key].kind == simsound::Kind::kPlaybackSwitch ? SND_CTL_ELEM_TYPE_BOOLEAN
                                                                    : SND_CTL_ELEM_TYPE_INTEGER;
  *acc = SND_CTL_EXT_ACCESS_READWRITE;
  *count = 1;
  return 0;
}

int GetIntegerInfo(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* imin, long* imax, long* istep) {
  Card* card = Of(ext);
  if (!Valid(card, key)) return -EINVAL;
  *imin = card->listed[key].min;
  *imax = card->listed[key].max;
  *istep = 1;
  return 0;
}

// Loads the file anew, so a value set by another program shows at the next read. The control is
// looked up by name because the file also holds the hidden controls, which makes its positions
// differ from the keys. A control that has gone from the file since open gives -ENOENT.
int ReadInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  Card* card = Of(ext);
  if (!Valid(card, key)) return -EINVAL;
  std::vector<Control> now;
  if (simsound::LoadState(card->state, &now) <= 0) return -errno;
  Control* c = simsound::FindControl(&now, card->listed[key].name);
  if (!c) return -ENOENT;
  *value = c->value;
  return 0;
}

int WriteInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  Card* card = Of(ext);
  if (!Valid(card, key)) return -EINVAL;
  // The lock must be taken before the load and held past the save. Otherwise two writers could
  // load the same text and the later save would undo the earlier one's change. It is released when
  // the function returns, after the note is written.
  simsound::StateLock lock(card->state);
  std::vector<Control> now;
  // The EIO fallback keeps a failure from returning 0, which would read as a set that changed
  // nothing.
  if (!lock.ok() || simsound::LoadState(card->state, &now) <= 0) return errno ? -errno : -EIO;
  Control* c = simsound::FindControl(&now, card->listed[key].name);
  if (!c) return -ENOENT;
  if (c->fail) {
    Note(card, *c, *value, c->value, "set refused");
    return -EIO;
  }
  // For "lineout volume" with a range of 0 to 31, a set of 40 leaves a note "out of range" and
  // returns -EINVAL, with the file untouched.
  if (*value < c->min || *value > c->max) {
    Note(card, *c, *value, c->value, "out of range");
    return -EINVAL;
  }
  long was = c->value;
  c->value = *value;
  if (simsound::SaveState(card->state, now) <= 0) return -errno;
  Note(card, *c, *value, was, nullptr);
  // ALSA's convention for a write: 1 when the value changed, 0 when it was the same. Setting 20
  // over 20 still saves and leaves a note, but returns 0.
  return was != *value ? 1 : 0;
}

// -EAGAIN tells ALSA that no event is waiting; changes made by other programs are seen by reading
// the value.
int ReadEvent(snd_ctl_ext_t*, snd_ctl_elem_id_t*, unsigned int*) { return -EAGAIN; }

// Handles keep a pointer to this table, so it has to outlive them. The callbacks not set here stay
// null from the zero initialisation.
const snd_ctl_ext_callback_t kCallbacks = [] {
  snd_ctl_ext_callback_t cb{};
  cb.close = Close;
  cb.elem_count = ElemCount;
  cb.elem_list = ElemList;
  cb.find_elem = FindElem;
  cb.get_attribute = GetAttribute;
  cb.get_integer_info = GetIntegerInfo;
  cb.read_integer = ReadInteger;
  cb.write_integer = WriteInteger;
  cb.read_event = ReadEvent;
  return cb;
}();

// strncpy leaves out the terminator when the text fills the buffer, so the last byte is set by
// hand. size must be at least 1.
void CopyText(char* to, size_t size, const char* text) {
  strncpy(to, text, size - 1);
  to[size - 1] = '\0';
}

}  // namespace

// Called by alsa-lib to open the control: it reads the configuration, loads the state file once
// for the list of controls, then registers the card. The macro supplies the parameters handlep,
// name, root, conf and mode.
extern "C" SND_CTL_PLUGIN_DEFINE_FUNC(boardsim) {
  (void)root;
  std::string state, notes;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* key;
    if (snd_config_get_id(n, &key) < 0) continue;
    if (strcmp(key, "comment") == 0 || strcmp(key, "type") == 0 || strcmp(key, "hint") == 0) continue;
    const char* text = nullptr;
    // A "state" or "notes" field that is not a string fails this test and ends in the same error
    // as an unknown field.
    if ((strcmp(key, "state") == 0 || strcmp(key, "notes") == 0) && snd_config_get_string(n, &text) >= 0) {
      (strcmp(key, "state") == 0 ? state : notes) = text;
      continue;
    }
    SNDERR("boardsim: unknown or bad field %s", key);
    return -EINVAL;
  }
  if (state.empty()) {
    SNDERR("boardsim: no state file");
    return -EINVAL;
  }
  std::vector<Control> all;
  if (simsound::LoadState(state, &all) <= 0) {
    int err = errno ? errno : EIO;
    SNDERR("boardsim: cannot read %s: %s", state.c_str(), strerror(err));
    return -err;
  }
  Card* card = new Card;
  card->state = state;
  card->notes = notes;
  for (const Control& c : all)
    if (!c.hidden) card->listed.push_back(c);
  // Clients want a descriptor to poll. The write end stays open unused, because closing it would
  // make the read end report a hang-up.
  if (pipe2(card->pipe_fd, O_CLOEXEC | O_NONBLOCK) != 0) {
    int err = errno;
    // A failed pipe2 has opened no descriptors, so deleting the card is enough here.
    delete card;
    return -err;
  }
  snd_ctl_ext_t& ext = card->ext;
  ext.version = SND_CTL_EXT_VERSION;
  ext.card_idx = 0;
  CopyText(ext.id, sizeof(ext.id), "boardsim");
  CopyText(ext.driver, sizeof(ext.driver), "boardsim");
  CopyText(ext.name, sizeof(ext.name), "Board codec");
  CopyText(ext.longname, sizeof(ext.longname), "Simulated board audio codec");
  CopyText(ext.mixername, sizeof(ext.mixername), "Board codec mixer");
  ext.poll_fd = card->pipe_fd[0];
  ext.callback = &kCallbacks;
  ext.private_data = card;
  int err = snd_ctl_ext_create(&ext, name, mode);
  if (err < 0) {
    // The handle was not created, so the plugin itself must free the pipe and the card. After a
    // success that is left to the close callback.
    Close(&ext);
    return err;
  }
  *handlep = ext.handle;
  return 0;
}

extern "C" {
SND_CTL_PLUGIN_SYMBOL(boardsim)
}
