// The file managers of the two cards: the folder records built from
// roadrecInfo, the card set-up with the newest recording's time and the
// thumbnail store, the handles, the counts and the end.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/ipc_ids.h"
#include "libqjthumb/libqjthumb.h"
#include "record_vvr_file_internal.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_file.h"

// Matches a folder such as 20240131_101500, the form RECORD_VVR_file_compare_func reads.
const char kVvrFolderPattern[] = "^[0-9]{8}+_[0-9]{6}$";
// The front is the time part the name builder prints, such as 20240131-10h15m00s, followed by two
// capitals for the camera and one for the kind.
const char kVvrFilePattern[] =
    "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{2}+_[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
// One leading character, then TFF_RECORDRESERVED, four digits and .SYS. BuildRecords also hands
// over the prefix, digit count and extension of the reserved files, so a change here has to fit
// those constants.
const char kVvrReservedPattern[] =
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}[O]{1}[R]{1}[D]{1}[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[D]{1}"
    "[0-9]{4}\\.[S]{1}[Y]{1}[S]{1}$";

namespace {

// The managers in use, by card from 0. RECORD_VVR_SDInit stores them and RECORD_VVR_FileMan_DeInit
// takes them out; the name callbacks and the counts read them without a lock, hence the atomics.
std::atomic<JNX_FILEMAN*> g_sd[kVvrCards];
// Static storage, so the records outlive the JNX_FileMan_Init call that is given their address.
JNX_FILEMAN_INFO filemanInfoSD1[JNX_FILEMAN_MAX_RECORDS];
JNX_FILEMAN_INFO filemanInfoSD2[JNX_FILEMAN_MAX_RECORDS];
JNX_FILEMAN_EXTRA g_card1Extra;

// Reported until the first card's manager gives a number; it stays when the set-up returns early
// or the first card has no records.
constexpr int kFileCountUnknown = 9999;
constexpr int kVideoFilesPerFolder = 10;
constexpr int kJpegFilesPerFolder = 50;

// One card's fields of FileManParam, in the parameters' order.
struct CardFields {
  // The first thirteen fields are filled by one memcpy, so their order has to follow the sd1_ and
  // sd2_ words of FileManParam. The two park-event fields lie elsewhere in FileManParam and are
  // set one by one.
  int32_t ratioDrive, ratioPark, ratioEvent, ratioManual, numManual, numEventJpeg, numUserJpeg;
  int32_t infEnable, evtEnable, parkEnable, userEnable, ejpegEnable, ujpegEnable;
  int32_t ratioParkEvt, parkEvtEnable;
};
constexpr size_t kCardWords = 13;  // ratioDrive ... ujpegEnable
static_assert(offsetof(CardFields, ratioParkEvt) == kCardWords * 4, "the thirteen words lie together");
// Twelve words from the first to the last field mean thirteen without a gap. The check sees a
// field added or removed between them, but not two that swapped places.
static_assert(offsetof(FileManParam, sd1_ujpegEnable) - offsetof(FileManParam, sd1_ratioDrive) == 12 * 4 &&
                  offsetof(FileManParam, sd2_ujpegEnable) - offsetof(FileManParam, sd2_ratioDrive) == 12 * 4,
              "each card's thirteen words lie together");

// Gives the fields of either card under the same names, so the code below needs no sd1 and sd2
// variants. Every field is set: thirteen by the copy, two singly.
CardFields CardOf(const FileManParam& p, int card) {
  CardFields c;
  memcpy(&c, card == 0 ? &p.sd1_ratioDrive : &p.sd2_ratioDrive, kCardWords * 4);
  c.ratioParkEvt = card == 0 ? p.sd1_ratioParkEvt : p.sd2_ratioParkEvt;
  c.parkEvtEnable = card == 0 ? p.sd1_parkEvtEnable : p.sd2_parkEvtEnable;
  return c;
}

// The folders in the order of the records.
struct FolderKind {
  const char* folder;
  int mode;
  int alloc;
  // Pointers to members let one table serve both cards: the same row is applied to the CardFields
  // of whichever card is being built.
  int32_t CardFields::*enable;
  // A row has either ratio or count and null in the other; BuildRecords tests for null before
  // using them.
  int32_t CardFields::*ratio;  // share kinds
  int32_t CardFields::*count;  // count kinds
  // The sizes belong to FileManParam and not to CardFields because both cards share them. Of the
  // four values BuildRecords takes the first.
  int32_t (FileManParam::*size)[4];
  bool video;
};
constexpr int kShare = JNX_FILEMAN_ALLOC_SHARE;
constexpr int kCount = JNX_FILEMAN_ALLOC_COUNT;
// The mode ties a row to the name callbacks: RECORD_VVR_GetFileName asks NewFile for one of these
// modes, and the record with that mode names the folder. The row order becomes the record order on
// the card.
const FolderKind kFolders[] = {
    {"Normal", kVvrModeNormal, kShare, &CardFields::infEnable, &CardFields::ratioDrive, nullptr,
     &FileManParam::fixedDrv, true},
    {"Event", kVvrModeEvent, kShare, &CardFields::evtEnable, &CardFields::ratioEvent, nullptr,
     &FileManParam::fixedEvt, true},
    {"Motion", kVvrModeMotion, kShare, &CardFields::parkEnable, &CardFields::ratioPark, nullptr,
     &FileManParam::fixedPark, true},
    {"Camcorder", kVvrModeCamcorder, kCount, &CardFields::userEnable, nullptr, &CardFields::numManual,
     &FileManParam::fixedUser, true},
    {"Ejpg", kVvrModeEjpg, kCount, &CardFields::ejpegEnable, nullptr, &CardFields::numEventJpeg,
     &FileManParam::fixedJpeg, false},
    {"Jpg", kVvrModeJpg, kCount, &CardFields::ujpegEnable, nullptr, &CardFields::numUserJpeg,
     &FileManParam::fixedJpeg, false},
    {"Parking", kVvrModeParking, kShare, &CardFields::parkEvtEnable, &CardFields::ratioParkEvt, nullptr,
     &FileManParam::fixedParkEvt, true},
};

// The folder records of a card (0 or 1) into out: their number. A share kind
// enabled with ratio 0 takes no slot (the next kind is written over it).
int BuildRecords(int card, const FileManParam& p, JNX_FILEMAN_INFO* out) {
  const CardFields c = CardOf(p, card);
  int n = 0;
  for (const FolderKind& k : kFolders) {
    // The second card gets no Parking record, even when its sd2_parkEvtEnable is set.
    if (card == 1 && k.mode == kVvrModeParking) continue;
    if (!(c.*k.enable)) continue;
    // r is the slot at n, which moves on at the end of the loop body; the memset clears what a
    // dropped kind may have left there.
    JNX_FILEMAN_INFO& r = out[n];
    memset(&r, 0, sizeof r);
    const int64_t size = (p.*k.size)[0];
    // Parking, and on the second card also Normal, Event and Motion, get file size 0. Their
    // configured size is still handed over as the minimum free space and in f104.
    const bool noFileSize =
        k.mode == kVvrModeParking ||
        (card == 1 && (k.mode == kVvrModeNormal || k.mode == kVvrModeEvent || k.mode == kVvrModeMotion));
    r.m_mainPath = k.folder;
    r.m_useNewfolder = 0;
    r.m_ratio = k.ratio ? c.*k.ratio : 0;
    r.m_sizeAllocType = k.alloc;
    r.m_fileSize = noFileSize ? 0 : size;
    r.m_fileNum = k.count ? c.*k.count : 0;
    // A video folder keeps at least one file's size free; the picture folders use a fixed amount
    // instead of their configured size.
    r.m_minFreeSize = k.video ? size : kVvrJpegMinFree;
    r.m_fileNumPerFolder = k.video ? kVideoFilesPerFolder : kJpegFilesPerFolder;
    r.m_useRename = p.fixedEnable > 0 ? 1 : 0;
    r.m_recMode = k.mode;
    r.m_folderPattern = kVvrFolderPattern;
    r.m_filePattern = kVvrFilePattern;
    r.m_reservedPattern = kVvrReservedPattern;
    r.m_reservedExt = kVvrReservedExt;
    // sizeof counts the terminating zero, so one is taken off. This needs kVvrReservedPrefix to be
    // an array; with a pointer it would give the pointer's size.
    r.m_reservedPrefixLen = int32_t(sizeof kVvrReservedPrefix - 1);
    r.m_reservedDigits = kVvrReservedDigits;
    r.m_reservedPrefix = kVvrReservedPrefix;
    r.f104 = size;
    r.m_enableFileLoggin = 0;
    // Recovery is set for the video folders of the first card; the picture folders and the second
    // card get none.
    r.m_recoveryCB = card == 0 && k.video ? RECORD_VVR_FileMan_Recovery : nullptr;
    // With Normal at ratio 70, Event enabled at 0 and Motion at 30, Event is written to slot 1,
    // Motion then overwrites it, and the count is 2. A kind sized by count stays even when its
    // count is 0.
    if (k.alloc == kShare && r.m_ratio == 0) continue;
    ++n;
  }
  return n;
}

void LogRecords(int card, const JNX_FILEMAN_INFO* records, int count) {
  for (int i = 0; i < count; ++i) {
    const JNX_FILEMAN_INFO& r = records[i];
    // The casts are there because int64_t is long on some platforms and long long on others, while
    // %lld needs the latter.
    RECORD_VVR_Log(3,
                   "SD%d Info[%d] - m_mainPath:%s, m_useNewfolder:%d, m_ratio:%d, m_sizeAllocType:%d, "
                   "m_fileSize:%lld, m_fileNum:%lld, m_minFreeSize:%lld, m_fileNumPerFolder:%d, m_useRename:%d, "
                   "m_recMode:%d, reserved:%s/%d/%d/%s, f104:%lld, m_enableFileLoggin:%d, recovery:%s\n",
                   card + 1, i, r.m_mainPath, r.m_useNewfolder, r.m_ratio, r.m_sizeAllocType,
                   static_cast<long long>(r.m_fileSize), static_cast<long long>(r.m_fileNum),
                   static_cast<long long>(r.m_minFreeSize), r.m_fileNumPerFolder, r.m_useRename, r.m_recMode,
                   r.m_reservedPrefix, r.m_reservedPrefixLen, r.m_reservedDigits, r.m_reservedExt,
                   static_cast<long long>(r.f104), r.m_enableFileLoggin, r.m_recoveryCB ? "on" : "-");
  }
}

// The flags are logged beside the total because the two can differ: a share kind that is enabled
// with ratio 0 shows 1 here and still adds nothing to the total.
void LogSkip(int card, const CardFields& c, int count) {
  if (card == 0)
    RECORD_VVR_Log(0,
                   "SD1 Info - Total:%d, Drive:%d, Event:%d, Park:%d, Manual:%d, EJpeg:%d, UJpeg:%d ParkEvent:%d, \n",
                   count, c.infEnable, c.evtEnable, c.parkEnable, c.userEnable, c.ejpegEnable, c.ujpegEnable,
                   c.parkEvtEnable);
  else
    RECORD_VVR_Log(0,
                   "SD2 Info - Total:%d, Drive:%d, Event:%d, Park:%d, Manual:%d, EJpeg:%d, UJpeg:%d, ParkEvent:%d\n",
                   count, c.infEnable, c.evtEnable, c.parkEnable, c.userEnable, c.ejpegEnable, c.ujpegEnable,
                   c.parkEvtEnable);
  RECORD_VVR_Log(0, "JNX_FileMan_Init SD%d Skip. Total:%d\n", card + 1, count);
}

void NeedFormatBanner(int card) {
  RECORD_VVR_Log(-1, "----------------------------------------\n");
  RECORD_VVR_Log(-1, " FileMan Init - Error. SD%d need format. \n", card + 1);
  RECORD_VVR_Log(-1, "----------------------------------------\n");
}

// The newest recording of a card against the kept time: the later stays.
void TakeLatest(int card, JNX_FILEMAN* h, struct tm* latest, bool* found) {
  const char* path = JNX_FileMan_GetLatestFilePath(h);
  if (!path) {
    // A card without recordings leaves both the kept time and found as they were.
    RECORD_VVR_Log(0, "SD%d Filemanager last file:NULL\n", card + 1);
    return;
  }
  RECORD_VVR_Log(0, "SD%d Filemanager last file:%s\n", card + 1, path);
  struct tm file;
  // A newest file whose name does not start with a time is passed over, so it cannot replace a
  // good time from the other card.
  if (RECORD_VVR_GetFileTime(path, &file) != 0) {
    RECORD_VVR_Log(-1, "SD%d Filemanager last file %s has no time in its name\n", card + 1, path);
    return;
  }
  *found = true;
  // 1 means the kept time is not later than this file. With 10:15 kept from the first card, 10:20
  // on the second replaces it and 10:10 does not. A kept time of all zeros is older than any
  // recording, so the first file found wins.
  if (RECORD_VVR_FileMan_TMCompare(latest, &file) == 1) {
    RECORD_VVR_Log(0, "RECORD_VVR_FileMan_Init() TMCompare not zero\n");
    *latest = file;
  } else {
    RECORD_VVR_Log(0, "RECORD_VVR_FileMan_Init() TMCompare is zero\n");
  }
}

void LogParam(const FileManParam& p) {
  // The names follow the words of FileManParam in memory, not the order of the assignments in
  // RECORD_VVR_FileManParamOf.
  static const char* const kNames[] = {
      "fixedEnable",      "memoryManage",     "fixedDrv[0]",      "fixedDrv[1]",      "fixedDrv[2]",
      "fixedDrv[3]",      "fixedEvt[0]",      "fixedEvt[1]",      "fixedEvt[2]",      "fixedEvt[3]",
      "fixedPark[0]",     "fixedPark[1]",     "fixedPark[2]",     "fixedPark[3]",     "fixedUser[0]",
      "fixedUser[1]",     "fixedUser[2]",     "fixedUser[3]",     "fixedJpeg[0]",     "fixedJpeg[1]",
      "fixedJpeg[2]",     "fixedJpeg[3]",     "fixedParkEvt[0]",  "fixedParkEvt[1]",  "fixedParkEvt[2]",
      "fixedParkEvt[3]",  "sd1_ratioDrive",   "sd1_ratioPark",    "sd1_ratioEvent",   "sd1_ratioManual",
      "sd1_numManual",    "sd1_numEventJpeg", "sd1_numUserJpeg",  "sd1_infEnable",    "sd1_evtEnable",
      "sd1_parkEnable",   "sd1_userEnable",   "sd1_ejpegEnable",  "sd1_ujpegEnable",  "sd2_ratioDrive",
      "sd2_ratioPark",    "sd2_ratioEvent",   "sd2_ratioManual",  "sd2_numManual",    "sd2_numEventJpeg",
      "sd2_numUserJpeg",  "sd2_infEnable",    "sd2_evtEnable",    "sd2_parkEnable",   "sd2_userEnable",
      "sd2_ejpegEnable",  "sd2_ujpegEnable",  "sd1_ratioParkEvt", "sd1_parkEvtEnable", "sd2_ratioParkEvt",
      "sd2_parkEvtEnable"};
  // Catches a field added without a name, but not names in the wrong order.
  static_assert(sizeof kNames / sizeof kNames[0] == sizeof(FileManParam) / 4, "a name per word");
  // Below level 3 the copy and the 56 log calls are skipped.
  if (RECORD_VVR_DebugLevel() < 3) return;
  int32_t words[sizeof(FileManParam) / 4];
  // Copying the struct into an array allows access by index without reading it through a pointer
  // of another type.
  memcpy(words, &p, sizeof words);
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) RECORD_VVR_Log(3, "FileManParam.%s:%d\n", kNames[i], words[i]);
}

}  // namespace

JNX_FILEMAN* VvrFileManOf(void* handle) {
  if (!handle) return nullptr;
  // Just the addresses are compared and handle is not read through, so a pointer to a manager that
  // has ended may be passed in.
  for (const auto& h : g_sd)
    if (h.load() == handle) return static_cast<JNX_FILEMAN*>(handle);
  return nullptr;
}

// card counts from 0. Null means a number out of range, a card whose manager did not start, or a
// time before RECORD_VVR_SDInit or after the end.
JNX_FILEMAN* RECORD_VVR_FileMan_GetHandle(int card) {
  return card >= 0 && card < kVvrCards ? g_sd[card].load() : nullptr;
}

// Flattens the nested configuration into the row of 32-bit words that the set-up and LogParam work
// on.
FileManParam RECORD_VVR_FileManParamOf(const ROADREC_INFO& info) {
  FileManParam p;
  memset(&p, 0, sizeof p);
  p.fixedEnable = info.fixedEnable;
  p.memoryManage = info.memoryManage;
  const ROADREC_FIXEDSIZE& f = info.fixedSize;
  // The length is that of the destination, so the source arrays in ROADREC_FIXEDSIZE must be at
  // least as long.
  memcpy(p.fixedDrv, f.fixedDrv, sizeof p.fixedDrv);
  memcpy(p.fixedEvt, f.fixedEvt, sizeof p.fixedEvt);
  memcpy(p.fixedPark, f.fixedPark, sizeof p.fixedPark);
  memcpy(p.fixedUser, f.fixedUser, sizeof p.fixedUser);
  memcpy(p.fixedJpeg, f.fixedJpeg, sizeof p.fixedJpeg);
  memcpy(p.fixedParkEvt, f.fixedParkEvt, sizeof p.fixedParkEvt);
  int32_t* cards[kVvrCards] = {&p.sd1_ratioDrive, &p.sd2_ratioDrive};
  for (int c = 0; c < kVvrCards; ++c) {
    const SD_RATIO& r = info.sdRatio[c];
    // The order here has to be that of FileManParam from ratioDrive to ujpegEnable, because the
    // block is copied over those words as a whole. A swapped pair would compile and give a folder
    // another one's share.
    const int32_t words[kCardWords] = {r.ratioDrive,   r.ratioPark,   r.ratioEvent,  r.ratioManual, r.numManual,
                                       r.numEventJpeg, r.numUserJpeg, r.infEnable,   r.evtEnable,   r.parkEnable,
                                       r.userEnable,   r.ejpegEnable, r.ujpegEnable};
    memcpy(cards[c], words, sizeof words);
  }
  // The park-event words lie apart from the thirteen and are not reached by the copy above.
  p.sd1_ratioParkEvt = info.sdRatio[0].ratioParkEvent;
  p.sd1_parkEvtEnable = info.sdRatio[0].parkEvtEnable;
  p.sd2_ratioParkEvt = info.sdRatio[1].ratioParkEvent;
  p.sd2_parkEvtEnable = info.sdRatio[1].parkEvtEnable;
  return p;
}

// Builds the records of both cards, starts a manager for each card that has any and looks for the
// newest recording. Returns 0 when done, -1 when the first card's manager does not start, and 1 or
// 2 when that card needs formatting. A handle made before an early return stays in *sd1 or *sd2
// for the caller to end.
int RECORD_VVR_FileMan_Init(int mode, JNX_FILEMAN** sd1, JNX_FILEMAN** sd2, struct tm* latest, FileManParam p,
                            int* fileCount) {
  // Each output may be null; the pointer is then turned to a local, so the rest of the function
  // can write without checking.
  JNX_FILEMAN* unusedHandle[2] = {nullptr, nullptr};
  struct tm unusedTime;
  int unusedCount = 0;
  if (!sd1) sd1 = &unusedHandle[0];
  if (!sd2) sd2 = &unusedHandle[1];
  if (!latest) latest = &unusedTime;
  if (!fileCount) fileCount = &unusedCount;
  *sd1 = *sd2 = nullptr;

  const CardFields c1 = CardOf(p, 0), c2 = CardOf(p, 1);
  RECORD_VVR_Log(0, "FileMan Init - Start(0x%x). Manage:%d, Fixed:%d\n", unsigned(mode), p.memoryManage,
                 p.fixedEnable);
  for (int card = 0; card < kVvrCards; ++card) {
    const CardFields& c = card == 0 ? c1 : c2;
    RECORD_VVR_Log(0,
                   "FileMan Init - SD%d ratio Drive:%d, Park:%d, Event:%d, Manual:%d, numManual:%d, "
                   "numEventJpeg:%d, numUserJpeg:%d\n",
                   card + 1, c.ratioDrive, c.ratioPark, c.ratioEvent, c.ratioManual, c.numManual, c.numEventJpeg,
                   c.numUserJpeg);
    RECORD_VVR_Log(0, "FileMan Init - SD%d enable Inf:%d, Evt:%d, Park:%d, User:%d, EJpeg:%d, UJpeg:%d\n", card + 1,
                   c.infEnable, c.evtEnable, c.parkEnable, c.userEnable, c.ejpegEnable, c.ujpegEnable);
  }
  RECORD_VVR_Log(0, "FileMan Init - size Drv:%d, Evt:%d, Park:%d, User:%d, Jpeg:%d, ParkEvt:%d\n", p.fixedDrv[0],
                 p.fixedEvt[0], p.fixedPark[0], p.fixedUser[0], p.fixedJpeg[0], p.fixedParkEvt[0]);
  RECORD_VVR_Log(0, "FileMan Init - park event SD1 ratio:%d, enable:%d, SD2 ratio:%d, enable:%d\n",
                 p.sd1_ratioParkEvt, p.sd1_parkEvtEnable, p.sd2_ratioParkEvt, p.sd2_parkEvtEnable);
  *fileCount = kFileCountUnknown;

  bool found = false;
  // kept stays in tm's own counting while the cards are compared; *latest gets the calendar form
  // at the end.
  struct tm kept = *latest;
  const int count1 = BuildRecords(0, p, filemanInfoSD1);
  const int count2 = BuildRecords(1, p, filemanInfoSD2);

  // A card with no folder to record into is no error: its manager is not started and its handle
  // stays null.
  if (count1 == 0) {
    LogSkip(0, c1, count1);
  } else {
    LogRecords(0, filemanInfoSD1, count1);
    RECORD_VVR_Log(0, "File manager set fixed type\n");
    // The extra block is cleared on each set-up because it is static and may hold the values of an
    // earlier one. The second card is started without one.
    memset(&g_card1Extra, 0, sizeof g_card1Extra);
    g_card1Extra.f128 = kVvrCard1SizeWord;
    *sd1 = JNX_FileMan_Init(kVvrCard1Root, filemanInfoSD1, count1, 0, &g_card1Extra);
    // The first card has to work: a failure is reported through the callback and ends the set-up
    // before the second card is tried.
    if (!*sd1) {
      RECORD_VVR_Log(-1, "JNX_FileMan_Init SD1 Fail!!. check SD card!\n");
      RECORD_VVR_Callbacks().errorReport(0xffff);
      return -1;
    }
    if (JNX_FileMan_IsNeedFormat(*sd1) > 0) {
      NeedFormatBanner(0);
      return 1;
    }
    TakeLatest(0, *sd1, &kept, &found);
  }

  if (count2 == 0) {
    LogSkip(1, c2, count2);
  } else {
    LogRecords(1, filemanInfoSD2, count2);
    *sd2 = JNX_FileMan_Init(kVvrCard2Root, filemanInfoSD2, count2, 0, nullptr);
    // A second card that does not start is logged, *sd2 stays null, and the set-up goes on with
    // the first card alone.
    if (!*sd2) {
      RECORD_VVR_Log(-1, "JNX_FileMan_Init SD2 Fail!!. check SD2 is empty.\n");
    } else if (JNX_FileMan_IsNeedFormat(*sd2) > 0) {
      NeedFormatBanner(1);
      return 2;
    } else {
      TakeLatest(1, *sd2, &kept, &found);
    }
  }

  // Registered once, without a handle, after both cards are up; the early returns above do not get
  // here.
  JNX_FileMan_SetRecFileRemovedCB(RECORD_VVR_RecRemovedCallback);
  if (found) {
    // *latest leaves with the full year and months from 1: tm_year 124 and tm_mon 0 become 2024
    // and 1. RECORD_VVR_SDInit takes this back before sending the time.
    kept.tm_year += 1900;
    kept.tm_mon += 1;
    *latest = kept;
    RECORD_VVR_Log(3, "last file %04d-%02d-%02d %02d:%02d:%02d\n", kept.tm_year, kept.tm_mon, kept.tm_mday,
                   kept.tm_hour, kept.tm_min, kept.tm_sec);
  }
  // The count is that of the first card; files on the second one are not in it.
  if (*sd1 && (*sd1)->GetFileNum) *fileCount = (*sd1)->GetFileNum(*sd1);
  RECORD_VVR_Log(0, "FileMan Init - End(fileCount:%d)\n", *fileCount);
  return 0;
}

// Sets up both cards once and publishes their handles, sends on the newest recording's time and
// prepares the thumbnail store. The time argument is not used. Returns 0 when the managers are
// running, a positive value when a card needs formatting, -1 on failure.
int RECORD_VVR_SDInit(int mode, WIRE_TM, int* fileCount) {
  int unusedCount = 0;
  if (!fileCount) fileCount = &unusedCount;
  RECORD_VVR_Log(0, "SD Init - Start(0x%x)\n", unsigned(mode));
  // Handles left by a set-up that ended in an error count too, so RECORD_VVR_FileMan_DeInit has to
  // run before another try. *fileCount is not written on this way out.
  if (g_sd[0].load() || g_sd[1].load()) {
    RECORD_VVR_Log(0, "FileMan is already initialized.\n");
    return 0;
  }
  const FileManParam param = RECORD_VVR_FileManParamOf(RecordInfoNow());
  // These codes serve the log lines just below; the set-up does not use them.
  static const int kCameraCodes[kRecordChannels] = {0, 0, -1, -1};
  for (int k = 0; k < kRecordChannels; ++k) {
    int index = RECORD_VVR_ResolutionOfCode(kCameraCodes[k], nullptr, nullptr);
    RECORD_VVR_Log(3, "%dth Cam %s\n", k, index >= 0 ? cameraResolution[index] : "NON");
  }
  LogParam(param);

  struct tm latest;
  // A year of 0 after the call marks that no recording time came back, so latest has to start
  // cleared.
  memset(&latest, 0, sizeof latest);
  JNX_FILEMAN* sd[kVvrCards] = {nullptr, nullptr};
  // The disk manager runs just for the set-up. The results are looked at after the stop, so it is
  // stopped on failure as well.
  RECORD_VVR_Callbacks().startDiskManager();
  int result = RECORD_VVR_FileMan_Init(mode, &sd[0], &sd[1], &latest, param, fileCount);
  RECORD_VVR_Callbacks().stopDiskManager();
  // The handles made stay, whatever the result.
  for (int c = 0; c < kVvrCards; ++c) g_sd[c].store(sd[c]);

  if (latest.tm_year != 0) {
    RECORD_VVR_Log(0, "Last file time : %4d-%02d-%02d %02d:%02d:%02d\n", latest.tm_year, latest.tm_mon,
                   latest.tm_mday, latest.tm_hour, latest.tm_min, latest.tm_sec);
    // Back to tm's counting from the calendar form RECORD_VVR_FileMan_Init hands out: 2024 and 1
    // become 124 and 0.
    latest.tm_year -= 1900;
    latest.tm_mon -= 1;
  }
  // Sent before the result is checked and even with no recording found, in which case the time is
  // all zeros. An early return of the set-up gives zeros too, even if the first card had a
  // recording.
  RecordAppIPCRtcCommand(IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE, latest);

  if (result > 0) {
    RECORD_VVR_Log(-1, "SD Init - Error. Need Format(%d)\n", result);
    return result;
  }
  if (result < 0) {
    RECORD_VVR_Log(-1, "SD Init - Error. Check SD card(%d)\n", result);
    return result;
  }
  // Result 0 does not promise a manager: with no records for the first card and a second card that
  // fails to start, both handles are null.
  if (!sd[0] && !sd[1]) {
    RECORD_VVR_Log(-1, "check out storage\n");
    RECORD_VVR_Log(-1, "SD Error. Check or Format SD\n");
    return -1;
  }
  RECORD_VVR_Log(0, "SD Init - End(fileCount:%d)\n", *fileCount);
  // A store still open from an earlier card is closed before the one of this set-up is opened.
  thumb_db_close_all();
  THUMB_DB* db = thumb_db_open(0);
  // Recording works without thumbnails, so a store that does not open is logged and the set-up
  // still counts as done.
  if (!db) {
    RECORD_VVR_Log(-1, "SD Init - the thumbnail store of %s does not open\n", kVvrCard1Root);
    return 0;
  }
  thumb_db_cleanup(db);
  // The total is read through g_sd, so this has to come after the handles are stored; it takes in
  // both cards.
  thumb_db_inflate(db, RECORD_VVR_FileMan_GetTotalFileNum(0));
  return 0;
}

// Adds up the files of a kind over the cards that have a manager; with none running the total is
// 0.
int RECORD_VVR_FileMan_GetTotalFileNum(int kind) {
  int total = 0;
  for (const auto& h : g_sd) {
    JNX_FILEMAN* m = h.load();
    if (!m) continue;
    int n = JNX_FileMan_GetTotalFileNum(m, kind);
    // A negative answer from one card must not reduce the count of the other.
    if (n > 0) total += n;
  }
  return total;
}

int RECORD_VVR_FileMan_DeInit(void) {
  RECORD_VVR_Log(0, "FileMan DeInit - Start\n");
  for (auto& h : g_sd) {
    // The handle is taken out before its manager ends, so VvrFileManOf no longer accepts it from
    // here on. The exchange also lets a second call find null and leave the manager alone.
    JNX_FILEMAN* m = h.exchange(nullptr);
    if (m) JNX_FileMan_DeInit(m);
  }
  RECORD_VVR_Log(0, "FileMan DeInit - End\n");
  return 0;
}
