// The "dsmfilter" plug-in's life cycle: descriptor, init, properties, start
// (dictionaries and the kit), stop and finalize, re-initialisation.
#include <stdio.h>
#include <string.h>

#include "common/record_layout.h"
#include "gazewatch_state.h"

// The chain copies 220 bytes of the kit's result in one piece from byte 72 on, across gaze to
// kit_more, so these offsets must hold: 72 + 220 = 292, where kit_block begins.
BB_SIZE(DsmFrameResult, 1916);
BB_AT(DsmFrameResult, state, 0);
BB_AT(DsmFrameResult, face, 4);
BB_AT(DsmFrameResult, time_stamp, 64);
BB_AT(DsmFrameResult, second_word, 68);
BB_AT(DsmFrameResult, gaze, 72);
BB_AT(DsmFrameResult, angle, 160);
BB_AT(DsmFrameResult, gaze_value, 164);
BB_AT(DsmFrameResult, gaze_value[1], 168);
BB_AT(DsmFrameResult, eye0_a, 172);
BB_AT(DsmFrameResult, eye0_b, 176);
BB_AT(DsmFrameResult, eye1_a, 180);
BB_AT(DsmFrameResult, eye1_b, 184);
BB_AT(DsmFrameResult, kit_more, 188);
BB_AT(DsmFrameResult, kit_block, 292);
BB_SIZE(GazeInstance, 152);
#if UINTPTR_MAX == 0xffffffffu
BB_SIZE(EyeStateNode, 16);
// 56 bytes of base and 17 spare words make 124; the seven 4-byte members from here on end at 152.
BB_AT(GazeInstance, callback_user, 124);
#endif

GazeProcess& Gaze() {
  static GazeProcess* p = new GazeProcess;  // never destroyed: frames may still run at exit
  return *p;
}

namespace {

// A u32 property (counter, or a non-negative integer): 0 with *out set, or -1.
int ReadU32(const pvx_structure* s, const char* key, uint32_t* out) {
  uint32_t u = 0;
  if (pvx_structure_getvar1(PVX_TYPE_COUNTER, s, key, sizeof u, &u) == 0) {
    *out = u;
    return 0;
  }
  int32_t i = 0;
  if (pvx_structure_getvar1(PVX_TYPE_INT, s, key, sizeof i, &i) == 0) {
    if (i >= 0) {
      *out = uint32_t(i);
      return 0;
    }
    GW_TRACE(0, "%s %d refused: not a size\n", key, i);
  }
  // *out is untouched here, so a missing or refused property leaves the earlier setting in force.
  return -1;
}

void FreeWork(GazeProcess& g) {
  if (g.pfid_config.work) JNX_Free(g.pfid_config.work, GW_MODULE, __func__);
  g.pfid_config.work = nullptr;
}

// Empties the history but keeps the head. With perclosPrevT at 0 the next frame counts as the
// first one and adds no time.
void ClearHistory(GazeProcess& g) {
  eye_queue_delete(&g.queue);
  g.queue.perclosTime = 0;
  g.queue.perclosPrevT = 0;
}

bool AllocHead(GazeProcess& g) {
  if (g.queue.perclosK) return true;
  g.queue.perclosK = createNode(nullptr, 0, 0, 0);
  // The head is not counted: nodes covers the frames behind it.
  g.queue.nodes = 0;
  return g.queue.perclosK != nullptr;
}

// Everything the started kit holds: the history, the work buffer, the
// dictionaries. Each pointer is cleared as it is freed.
void ReleaseAll(GazeProcess& g) {
  // The history goes before the head, as the pops reach the nodes through it.
  ClearHistory(g);
  if (g.queue.perclosK) JNX_Free(g.queue.perclosK, GW_MODULE, __func__);
  g.queue.perclosK = nullptr;
  FreeWork(g);
  pfid_dicInfo_Relese();
  g.detect_error_cnt = 0;
}

}  // namespace

void eyeguard_file2data(const char* path, void** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  JNX_FILE* f = JNX_FileOpen(path, "rb");
  if (!f) {
    GW_TRACE(0, "%s: cannot open\n", path);
    return;
  }
  long long length = -1;
  if (JNX_FileSeek(f, 0, SEEK_END) == 0) length = JNX_FileTell(f);
  // length is still -1 if the first seek failed, so one test covers that, an empty file and a
  // length that would not fit the int count of the read below.
  if (length <= 0 || length > 0x7fffffffLL || JNX_FileSeek(f, 0, SEEK_SET) != 0) {
    GW_TRACE(0, "%s: size %lld refused\n", path, length);
    JNX_FileClose(f);
    return;
  }
  void* block = JNX_Malloc(size_t(length), GW_MODULE, __func__);
  if (!block) {
    GW_TRACE(0, "%s: no memory for %lld bytes\n", path, length);
    JNX_FileClose(f);
    return;
  }
  int got = JNX_FileRead(f, block, int(length));
  JNX_FileClose(f);
  // A short read counts as a failure: the caller gets the whole file or nothing.
  if (got != int(length)) {
    GW_TRACE(0, "%s: read %d of %lld bytes\n", path, got, length);
    JNX_Free(block, GW_MODULE, __func__);
    return;
  }
  *data = block;
  *size = uint32_t(length);
}

void pfid_dicInfo_Relese(void) {
  GazeProcess& g = Gaze();
  if (g.dicts) {
    for (uint32_t i = 0; i < kGazeDictCount; ++i) {
      // Entries whose file could not be read are null and are skipped.
      if (g.dicts[i].data) JNX_Free(const_cast<void*>(g.dicts[i].data), GW_MODULE, __func__);
      g.dicts[i].data = nullptr;
    }
    JNX_Free(g.dicts, GW_MODULE, __func__);
  }
  g.dicts = nullptr;
  // The kit's configuration points at the same table, so its pointer and count go with it.
  g.pfid_config.dicts = nullptr;
  g.pfid_config.dict_count = 0;
}

uint32_t pvx_eyeguard_get_size(void) { return sizeof(GazeInstance); }

int pvx_eyeguard_changestate(void*, int) { return 0; }

// Stores the settings in the instance; detectMode and minfaceWidth reach the kit when start copies
// them into its configuration. The result is that of minfaceWidth alone. Without a data-callback
// property the earlier callback stays.
int pvx_eyeguard_setformat(void* instance, const pvx_structure* s) {
  auto* self = static_cast<GazeInstance*>(instance);
  uint32_t ignored = 0;
  ReadU32(s, "pixelformat", &ignored);
  ReadU32(s, "width", &self->width);
  ReadU32(s, "height", &self->height);
  ReadU32(s, "detectMode", &self->detect_mode);
  int r = ReadU32(s, "minfaceWidth", &self->min_face_width);
  pvx_callback cb{};
  if (pvx_structure_getvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof cb, &cb) == 0) {
    self->callback = reinterpret_cast<DsmDataCallback>(cb.func);
    self->callback_user = cb.user;
  }
  GW_TRACE(1, "%ux%u, detectMode %u, minfaceWidth %u, callback %s\n", self->width, self->height,
           self->detect_mode, self->min_face_width, self->callback ? "set" : "none");
  return r;
}

int pvx_pfid_reinit(void*, int newWorkBuffer) {
  GazeProcess& g = Gaze();
  if (newWorkBuffer) {
    FreeWork(g);
    uint32_t size = 0;
    // The size is asked for with the filled configuration, so start sets sizes, dictionaries and
    // modes before it comes here.
    int r = PFID2800001(&g.pfid_config, &size);
    if (r != 0 || size == 0) {
      GW_TRACE(0, "PFID_GetWorkSize() (%d) - workSize = %d\n", r, int(size));
      return -1;
    }
    g.pfid_config.work = JNX_Malloc(size, GW_MODULE, __func__);
    if (!g.pfid_config.work) {
      GW_TRACE(0, "no memory for a work buffer of %u bytes\n", size);
      return -1;
    }
  }
  int r = PFID2800002(&g.pfid_config);
  if (r != 0) {
    GW_TRACE(0, "PFID_Init() = %d\n", r);
    return -1;
  }
  return 0;
}

int pvx_eyeguard_start(void* instance) {
  auto* self = static_cast<GazeInstance*>(instance);
  GazeProcess& g = Gaze();
  if (g.owner && g.owner != self) {
    GW_TRACE(0, "another dsmfilter runs in this process: refused\n");
    return -1;
  }
  // A start over a start: what the first one holds goes first.
  ReleaseAll(g);
  g.owner = self;
  pfid_config& c = g.pfid_config;
  // ReleaseAll has already freed the work buffer and the dictionaries, so wiping their pointers
  // loses no memory.
  memset(&c, 0, sizeof c);
  c.width = self->width;
  c.height = self->height;
  c.dict_count = kGazeDictCount;
  g.dicts = static_cast<pfid_dict*>(JNX_Calloc(kGazeDictCount, sizeof(pfid_dict), GW_MODULE, __func__));
  if (!g.dicts) {
    GW_TRACE(0, "no memory for the dictionary table\n");
    g.owner = nullptr;
    return -1;
  }
  c.dicts = g.dicts;
  for (uint32_t i = 0; i < kGazeDictCount; ++i) {
    void* data = nullptr;
    uint32_t size = 0;
    eyeguard_file2data(kGazeDictFiles[i].path, &data, &size);
    // A file that could not be read leaves a null entry of size 0, and the table goes to the kit
    // with it. The kind comes from the file list, not from the position: the third entry carries
    // 5.
    g.dicts[i] = pfid_dict{data, size, kGazeDictFiles[i].kind};
  }
  c.rotation = 0;
  c.detect_mode = self->detect_mode;
  c.min_face_width = self->min_face_width;
  c.max_faces = 1;
  c.eye_refine = self->detect_mode != PFID_DETECT_HALF;
  c.face_search = pfid_search{11, 13};
  c.eye_search = pfid_search{11, 13};
  int r = pvx_pfid_reinit(instance, 1);
  if (r != 0) {
    // Nothing stays half set up: later frames find the kit released.
    ReleaseAll(g);
    g.owner = nullptr;
    return -1;
  }
  g.detect_error_cnt = 0;
  g.detect_det_tracking_success_cnt = 0;
  // The head made by init went with ReleaseAll above, so the history needs a new one before the
  // first frame.
  if (!AllocHead(g)) {
    ReleaseAll(g);
    g.owner = nullptr;
    return -1;
  }
  GW_TRACE(1, "started: %ux%u, work %p\n", c.width, c.height, c.work);
  return 0;
}

// Without an owner it still releases, which frees the head that init made. A repeated call, as
// from finalize after stop, finds the pointers cleared and frees nothing twice.
int pvx_eyeguard_stop(void* instance) {
  GazeProcess& g = Gaze();
  // An instance that was refused holds nothing of the process's.
  if (g.owner && g.owner != instance) return 0;
  ReleaseAll(g);
  g.owner = nullptr;
  return 0;
}

int pvx_eyeguard_finalize(void* instance) { return pvx_eyeguard_stop(instance); }

int pvx_eyeguard_init(void* instance) {
  int r = pvx_plugin_init(instance);
  if (r != 0) return r;
  auto* self = static_cast<GazeInstance*>(instance);
  self->base.chain = pvx_eyeguard_chain;
  self->base.setformat = pvx_eyeguard_setformat;
  self->base.start = pvx_eyeguard_start;
  self->base.stop = pvx_eyeguard_stop;
  self->base.finalize = pvx_eyeguard_finalize;
  self->callback = nullptr;
  self->callback_user = nullptr;
  self->pixel_format = 0;
  GazeProcess& g = Gaze();
  // While another instance runs, the counters are its own: clearing them here would put off its
  // restart of the kit.
  if (!g.owner) {
    g.detect_error_cnt = 0;
    g.detect_det_tracking_success_cnt = 0;
  }
  // The head is the process's: a second instance finds it there.
  if (!AllocHead(g)) return -1;
  return r;
}

// Names init alone; init then sets the chain, setformat, start, stop and finalize hooks in the
// instance.
extern "C" __attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  if (!desc) return -1;
  *desc = pvx_plugin_desc{"dsmfilter", "road recorder driver monitoring", pvx_eyeguard_get_size(), pvx_eyeguard_init};
  return 0;
}
