// Thumbnail store: one small JPEG per recording and channel, kept on the card
// that holds the recording in the SQLite file "/mnt/mmc/.CONFIG/.thumb.db"
// (card 0) or "/mnt/mmc1/.CONFIG/.thumb.db" (card 1).
//
// A thumbnail is keyed by the recording's base name without its extension
// (the text between the last "/" and the next ".") and its channel, so the
// thumbnail stored while a recording is written ("..._FO_N.tmp") is found
// under its finished name ("..._FO_N.avi") too.
//
// The recorder writes (thumb_db_*), the phone interface reads
// (thumb_fetch_whatever) and the GUI reads decoded pictures (thumb_file_*).
// Each card's store has one lock; the handles stay valid for the whole run
// (closing only closes the file, the next use opens it again). A store file
// that is not SQLite is logged and made again. Results: 0 success, -1
// failure, -2 invalid argument, -4 I/O (database) error, except where said.
#pragma once

#include <stdint.h>

inline constexpr int THUMB_DB_CARDS = 2;
// The store file below a card root.
inline constexpr const char kThumbDbFile[] = "/.CONFIG/.thumb.db";
enum {
  THUMB_DB_OK = 0,
  THUMB_DB_ERR = -1,
  THUMB_DB_ERR_ARG = -2,
  THUMB_DB_ERR_IO = -4,
};

// Largest thumbnail taken.
inline constexpr int THUMB_DB_MAX_JPEG = 1 << 20;

// One card's store.
struct THUMB_DB;

// A thumbnail to store.
struct THUMB_DB_RECORD {
  const char* path;           // board path of the recording (".tmp" or finished)
  int32_t value;              // the card (thumb_db_open's value)
  int32_t channel;            // 0 front
  const unsigned char* data;  // the JPEG
  int32_t length;             // its bytes
};

// A decoded picture, filled by thumb_file_fetch: width x height pixels of
// three bytes (blue, green, red, the order of a 32-bit display pixel), rows
// packed. The three other words are the caller's (0, 0, 1) and not read.
struct THUMB_PICTURE {
  int32_t width;
  int32_t height;
  int32_t f8;
  unsigned char* data;
  int32_t f16;
  int32_t f20;
};

// The store of card value (0 or 1), opened (and made) on first use. Null
// when the card's root is missing or the file cannot be opened.
THUMB_DB* thumb_db_open(int value);
// Stores (or replaces) the thumbnail of record->path and record->channel.
int thumb_db_insert(THUMB_DB* h, const THUMB_DB_RECORD* record);
// Removes every channel's thumbnail of a recording, by base name (an
// extension or folder part is cut off the same way).
int thumb_db_delete(THUMB_DB* h, const char* name);
// Removes the thumbnails whose recording is gone in every extension. -4 when
// the card root is missing (nothing is removed then).
int thumb_db_cleanup(THUMB_DB* h);
// The number of recordings the store may have to hold (logged).
int thumb_db_inflate(THUMB_DB* h, int count);
// Closes every store file. 0.
int thumb_db_close_all();

// A copy of the thumbnail of name and channel for the caller to free(), or
// null (*size 0). folder: the recording's folder path, which picks the card,
// or null to look on card 0 and then card 1.
unsigned char* thumb_fetch_whatever(const char* folder, const char* name, int channel, int* size);

// The GUI's reader.
struct THUMB_FILE;
// A reader, or null.
THUMB_FILE* thumb_file_open();
// Decodes the front thumbnail of the recording at path (board path) into
// the picture at its width and height. 1, or 0 when there is none or it
// cannot be decoded.
int thumb_file_fetch(THUMB_FILE* h, const char* path, THUMB_PICTURE* picture);
// 0, or -2 for null.
int thumb_file_close(THUMB_FILE* h);
