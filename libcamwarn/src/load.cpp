// Loading, checking and releasing the camera database.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "camwarn_internal.h"

extern "C" {
// Turns a database file into the process-wide sfdriv_db and its two grids, and takes them down
// again. sfDriv_init reads the file whole, checks it, allocates and decodes the tables, indexes
// them and sets loaded last; sfDriv_release empties everything. Heap blocks here go through Alloc
// and Free. A loaded database stays until it is released, since a second sfDriv_init only reports
// on it.
SfDrivDb sfdriv_db;
}

namespace camwarn {

const bb::LogModule kLog("[CAMWARN] ", "BB_DEBUG_CAMWARN");

namespace {

AllocFn g_alloc = nullptr;
FreeFn g_free = nullptr;

const char kMagic[4] = {'R', 'O', 'V', 'A'};

// Little-endian, whatever the host's order: bytes 40 42 0F 00 (hex) give 1,000,000. Each byte is
// widened before its shift, because a promoted int would overflow when p[3] is 128 or more.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

CamPointEntry ReadPoint(const uint8_t* p) {
  CamPointEntry e;
  e.lat = ReadU32(p) / kFixedScale;
  e.lon = ReadU32(p + 4) / kFixedScale;
  e.heading = ReadU16(p + 8);
  return e;
}

// Why a file read whole into memory is no database, or nullptr when it is
// one. The counts must fit between header and trailer, and the indexed
// tables must fit the grid's u16 indices.
const char* CheckFile(const uint8_t* data, size_t size) {
  // Must come first: the trailer pointer and the header reads below need these 64 bytes, and size
  // - kTrailerSize would wrap for a shorter file.
  if (size < kMinFileSize) return "shorter than header and trailer";
  const uint8_t* trailer = data + size - kTrailerSize;
  if (memcmp(data, kMagic, sizeof kMagic) != 0) return "header magic wrong";
  if (ReadU32(trailer + 4) != size) return "length field differs from the file's length";
  // The CRC covers what stands before the trailer, not the trailer itself. The cast loses nothing,
  // as the size has just matched a 32-bit field.
  if (ReadU32(trailer) != host_crc32(static_cast<uint32_t>(size - kTrailerSize), data))
    return "CRC wrong";
  if (memcmp(data + size - sizeof kMagic, kMagic, sizeof kMagic) != 0) return "trailer magic wrong";
  const uint64_t n1 = ReadU32(data + 8), n2 = ReadU32(data + 12), n3 = ReadU32(data + 16);
  // Summed in 64 bits; in 32 bits, 134,217,728 cameras of 32 bytes would wrap to 0 and pass. Two
  // cameras, one warning point and one parking point need 36 + 64 + 20 = 120 bytes before the
  // trailer. More is accepted, so padding may follow the records.
  const uint64_t need = kHeaderSize + kCameraRecordSize * n1 + kPointRecordSize * (n2 + n3);
  if (need > size - kTrailerSize) return "record counts exceed the file";
  if (n1 > kMaxIndexed || n2 > kMaxIndexed) return "more than 65535 cameras or warning points";
  return nullptr;
}

void FreeTables(SfDrivDb* db) {
  Free(db->cameras);
  Free(db->warnings);
  Free(db->parking);
  db->cameras = nullptr;
  db->warnings = nullptr;
  db->parking = nullptr;
}

// A table of count entries (nullptr for none). False when it cannot be had.
// The results go to locals: the record's pointers lie unaligned.
template <class Entry>
bool AllocTable(uint32_t count, Entry*& table) {
  table = count ? static_cast<Entry*>(Alloc(sizeof(Entry) * count)) : nullptr;
  return count == 0 || table != nullptr;
}

void FillInfo(uint32_t* info) {
  if (!info) return;
  info[0] = sfdriv_db.version;
  info[1] = sfdriv_db.n_cameras;
  info[2] = sfdriv_db.n_warnings;
  info[3] = sfdriv_db.n_parking;
}

// Reads the file whole. 1 with the buffer (to Free) and its size; 0 when it
// cannot be read and -1 when it is too large to be a database, after printing
// why.
int ReadWhole(const char* path, uint8_t** data, size_t* size) {
  const std::string file = BoardPath(path);
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    perror("stat error\n");
    kLog.Print(-1, "sfDriv_init: cannot examine %s\n", path);
    return 0;
  }
  FILE* fp = fopen(file.c_str(), "rb");
  if (!fp) {
    perror("file open error\n");
    kLog.Print(-1, "sfDriv_init: cannot open %s\n", path);
    return 0;
  }
  const size_t length = static_cast<size_t>(st.st_size);
  if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    // The trailer's u32 length field cannot name it: not worth reading.
    kLog.Print(-1, "sfDriv_init: %s is too large for a camera database\n", path);
    fclose(fp);
    return -1;
  }
  // An empty file still gets a one-byte buffer, since malloc(0) may return null and look like lack
  // of memory. CheckFile then refuses it for its size.
  uint8_t* buffer = static_cast<uint8_t*>(Alloc(length ? length : 1));
  if (!buffer) {
    perror("data alloc fail\n");
    kLog.Print(-1, "sfDriv_init: no memory for the %zu bytes of %s\n", length, path);
    fclose(fp);
    return 0;
  }
  if (fread(buffer, 1, length, fp) != length) {
    perror("fp read error\n");
    kLog.Print(-1, "sfDriv_init: cannot read %s\n", path);
    Free(buffer);
    fclose(fp);
    return 0;
  }
  fclose(fp);
  *data = buffer;
  *size = length;
  return 1;
}

}  // namespace

// Swap hooks only while no block is held; otherwise a block from one allocator would be handed to
// the other's release.
void SetAllocHooks(AllocFn alloc, FreeFn release) {
  g_alloc = alloc;
  g_free = release;
}

void* Alloc(size_t size) { return g_alloc ? g_alloc(size) : malloc(size); }

void Free(void* p) {
  if (!p) return;
  if (g_free)
    g_free(p);
  else
    free(p);
}

}  // namespace camwarn

using namespace camwarn;

extern "C" int sfDriv_init(const char* path, uint32_t* info) {
  if (sfdriv_db.loaded) {
    FillInfo(info);
    return CAMWARN_ALREADY_LOADED;
  }
  if (!path) {
    kLog.Print(-1, "sfDriv_init: no path\n");
    return CAMWARN_NO_FILE;
  }
  uint8_t* data = nullptr;
  size_t size = 0;
  const int read = ReadWhole(path, &data, &size);
  if (read <= 0) return read == 0 ? CAMWARN_NO_FILE : CAMWARN_BAD_FILE;
  if (const char* why = CheckFile(data, size)) {
    kLog.Print(-1, "sfDriv_init: %s is no camera database: %s\n", path, why);
    Free(data);
    return CAMWARN_BAD_FILE;
  }

  // Filled as a local, so a failed load leaves sfdriv_db as it was.
  SfDrivDb db{};
  db.version = ReadU32(data + 4);
  db.n_cameras = ReadU32(data + 8);
  db.n_warnings = ReadU32(data + 12);
  db.n_parking = ReadU32(data + 16);
  CameraEntry* cameras = nullptr;
  CamPointEntry* warnings = nullptr;
  CamPointEntry* parking = nullptr;
  // Stops at the first failure; the later locals are still null, which FreeTables accepts because
  // Free ignores null.
  const bool tables = AllocTable(db.n_cameras, cameras) && AllocTable(db.n_warnings, warnings) &&
                      AllocTable(db.n_parking, parking);
  db.cameras = cameras;
  db.warnings = warnings;
  db.parking = parking;
  if (!tables) {
    kLog.Print(-1, "sfDriv_init: no memory for the tables of %s\n", path);
    FreeTables(&db);
    Free(data);
    return CAMWARN_NO_TABLES;
  }

  // p runs on through all three loops, as the records lie back to back: cameras, warning points,
  // parking points. CheckFile has shown that they fit.
  const uint8_t* p = data + kHeaderSize;
  for (uint32_t i = 0; i < db.n_cameras; ++i, p += kCameraRecordSize) {
    CameraEntry e;
    e.kind = p[0];
    e.value = p[1];
    for (int k = 0; k < 3; ++k) e.p[k] = ReadPoint(p + 2 + kPointRecordSize * k);
    db.cameras[i] = e;
  }
  for (uint32_t i = 0; i < db.n_warnings; ++i, p += kPointRecordSize) db.warnings[i] = ReadPoint(p);
  for (uint32_t i = 0; i < db.n_parking; ++i, p += kPointRecordSize) db.parking[i] = ReadPoint(p);
  Free(data);

  sfdriv_db = db;
  FillInfo(info);
  // Sorts the tables in place, so record numbers refer to the sorted order from here on, not the
  // file's.
  BuildCameraGrid(sfdriv_db.cameras, sfdriv_db.n_cameras, &g_camera_grid);
  BuildPointGrid(sfdriv_db.warnings, sfdriv_db.n_warnings, &g_warning_grid);
  // A search state left from another database could name records past
  // this one's tables.
  ResetMatch();
  sfdriv_db.loaded = 1;
  kLog.Print(1, "sfDriv_init: %s version %u, %u cameras, %u warning points, %u parking points\n",
             path, db.version, db.n_cameras, db.n_warnings, db.n_parking);
  return CAMWARN_LOADED;
}

extern "C" int sfDriv_release(void) {
  if (!sfdriv_db.loaded) return CAMWARN_NOT_LOADED;
  // The tables go first, as clearing the record would lose their pointers.
  FreeTables(&sfdriv_db);
  memset(&sfdriv_db, 0, sizeof sfdriv_db);
  memset(&g_camera_grid, 0, sizeof g_camera_grid);
  memset(&g_warning_grid, 0, sizeof g_warning_grid);
  ResetMatch();
  return 0;
}
