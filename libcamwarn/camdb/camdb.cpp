// camdb: writes camera database files, inspects them through the library and
// replays drives against them.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camdb_file.h"
#include "camwarn/camwarn.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  camdb make -o FILE (--csv RECORDS.csv | --uniform N | --cluster N)\n"
    "             [--seed S] [--heading H] [--warnings N] [--parking N] [--version V]\n"
    "             [--country XX]\n"
    "      writes a database: from a CSV of records, or N random cameras spread over\n"
    "      the covered area (--uniform) or put into one grid cell (--cluster); --country\n"
    "      puts a two-letter country code into the header (\"US\" feet, \"GB\" yards)\n"
    "  camdb info FILE\n"
    "      loads FILE through the library and prints: version cameras warnings parking\n"
    "  camdb drive FILE FIXES.csv\n"
    "      replays fixes (VALID,LAT,LON,HEADING,SPEED a line) through the camera check\n"
    "      and prints one alert a fix: code value distance\n";

// Returns the exit code, so callers can write "return Usage(...)". Code 2 stands for a command
// line that is refused, while 1 is left for files that cannot be read, loaded or written.
int Usage(const char* why) {
  if (why) fprintf(stderr, "camdb: %s\n", why);
  fputs(kUsage, stderr);
  return 2;
}

bool ParseCount(const char* text, uint64_t max, uint64_t* out) {
  // A null text is a missing argument and simply fails, so callers may pass it on unchecked. The
  // minus is refused here because strtoull would turn "-1" into 18446744073709551615 without an
  // error.
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  // strtoull reports an overflow through errno but never clears it, so an old value would look
  // like a failure.
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  // The check on end refuses trailing text such as "12x", which strtoull would read as 12.
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

// Gives the second half of a message that begins with the file name.
const char* LoadError(int code) {
  switch (code) {
    case CAMWARN_NO_FILE: return "cannot be read";
    case CAMWARN_BAD_FILE: return "is not a valid camera database (length, CRC, magic or counts)";
    case CAMWARN_NO_TABLES: return "needs more memory than there is";
    default: return "cannot be loaded";
  }
}

// Takes the arguments after "make". The options are read first and checked together afterwards, so
// their order on the command line does not matter.
int Make(int argc, char** argv) {
  camdb::GenerateOptions gen;
  std::string out, csv;
  bool random = false;
  std::string country;
  for (int i = 0; i < argc; ++i) {
    const std::string opt = argv[i];
    // Null when the option is the last word; each branch has to refuse that before it uses the
    // argument.
    const char* arg = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t n = 0;
    if (opt == "-o" || opt == "--csv") {
      if (!arg) return Usage((opt + " needs a file").c_str());
      (opt == "-o" ? out : csv) = arg;
    } else if (opt == "--uniform" || opt == "--cluster") {
      if (!ParseCount(arg, UINT32_MAX, &n))
        return Usage((opt + " needs a number of cameras").c_str());
      // Refused before anything is generated. ParseCount lets larger numbers through up to
      // UINT32_MAX so that this clearer message can be given.
      if (n > camdb::kMaxIndexed) {
        fprintf(stderr,
                "camdb: %llu cameras are refused: a database indexes at most %u cameras "
                "(its record indices are 16-bit)\n",
                static_cast<unsigned long long>(n), camdb::kMaxIndexed);
        return 2;
      }
      gen.cameras = static_cast<uint32_t>(n);
      // If both --uniform and --cluster are given, the later one decides the spread and the count.
      gen.cluster = opt == "--cluster";
      random = true;
    } else if (opt == "--warnings" || opt == "--parking") {
      if (!ParseCount(arg, UINT32_MAX, &n)) return Usage((opt + " needs a number").c_str());
      if (opt == "--warnings" && n > camdb::kMaxIndexed) {
        fprintf(stderr, "camdb: %llu warning points are refused: a database indexes at most %u\n",
                static_cast<unsigned long long>(n), camdb::kMaxIndexed);
        return 2;
      }
      (opt == "--warnings" ? gen.warnings : gen.parking) = static_cast<uint32_t>(n);
    } else if (opt == "--seed") {
      if (!ParseCount(arg, UINT64_MAX, &n)) return Usage("--seed needs a number");
      gen.seed = n;
    } else if (opt == "--heading") {
      if (!ParseCount(arg, 359, &n)) return Usage("--heading needs a heading from 0 to 359");
      gen.heading = static_cast<int>(n);
    } else if (opt == "--country") {
      // The casts matter: isupper is undefined for a negative char, which a byte above 127 may be.
      if (!arg || strlen(arg) != 2 || !isupper(static_cast<unsigned char>(arg[0])) ||
          !isupper(static_cast<unsigned char>(arg[1])))
        return Usage("--country needs a two-letter code in capitals");
      country = arg;
    } else if (opt == "--version") {
      if (!ParseCount(arg, UINT32_MAX, &n)) return Usage("--version needs a number");
      gen.version = static_cast<uint32_t>(n);
    } else {
      return Usage(("unknown option " + opt).c_str());
    }
    // Skips the option's argument. This holds for each branch that gets here, as all the options
    // take exactly one.
    ++i;
  }
  // Exactly one source is allowed. With --csv and --uniform both sides are true, with neither both
  // are false, and both cases are refused.
  if (random == !csv.empty()) return Usage("give one of --csv, --uniform and --cluster");
  if (out.empty()) return Usage("give the output file with -o");

  camdb::Database db;
  std::string error;
  if (random) {
    db = camdb::Generate(gen);
  } else {
    if (!camdb::ReadCsv(csv, &db, &error)) {
      fprintf(stderr, "camdb: %s\n", error.c_str());
      return 1;
    }
    // The CSV has no line for the version, so it comes from the option or its default. The seed,
    // heading, warning and parking options have no effect on this path.
    db.version = gen.version;
    // The number of records is known only after reading, so the limit applied to the options above
    // is applied here to the file.
    if (db.cameras.size() > camdb::kMaxIndexed || db.warnings.size() > camdb::kMaxIndexed) {
      fprintf(stderr, "camdb: %s: more than %u cameras or warning points\n", csv.c_str(),
              camdb::kMaxIndexed);
      return 1;
    }
  }
  db.country = country;
  // WriteFile starts its error with the path, so the message reads "cannot write PATH: reason".
  if (!camdb::WriteFile(out, camdb::Encode(db), &error)) {
    fprintf(stderr, "camdb: cannot write %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int Info(int argc, char** argv) {
  if (argc != 1) return Usage("info takes one file");
  // sfDriv_init fills the four values in the order they are printed: version, cameras, warnings,
  // parking.
  uint32_t info[4] = {0, 0, 0, 0};
  int rc = sfDriv_init(argv[0], info);
  if (rc != CAMWARN_LOADED) {
    fprintf(stderr, "camdb: %s %s (code %d)\n", argv[0], LoadError(rc), rc);
    return 1;
  }
  printf("%u %u %u %u\n", info[0], info[1], info[2], info[3]);
  sfDriv_release();
  return 0;
}

int Drive(int argc, char** argv) {
  if (argc != 2) return Usage("drive takes a database and a file of fixes");
  std::vector<camdb::DriveFix> fixes;
  std::string error;
  // The fixes are read before the database is loaded, so a bad line ends the command with nothing
  // to release.
  if (!camdb::ReadFixes(argv[1], &fixes, &error)) {
    fprintf(stderr, "camdb: %s\n", error.c_str());
    return 1;
  }
  int rc = sfDriv_init(argv[0], nullptr);
  if (rc != CAMWARN_LOADED) {
    fprintf(stderr, "camdb: %s %s (code %d)\n", argv[0], LoadError(rc), rc);
    return 1;
  }
  // One load serves the whole drive and the fixes go through in file order, because the check can
  // follow a camera from one fix to the next.
  for (const camdb::DriveFix& f : fixes) {
    CamQuery q;
    q.valid = f.valid;
    q.lat = f.lat;
    q.lon = f.lon;
    q.heading = f.heading;
    q.speed = f.speed;
    CamAlert a;
    sfDriv_speedcam_check(&q, &a);
    printf("%u %u %u\n", static_cast<unsigned>(a.code), static_cast<unsigned>(a.value),
           static_cast<unsigned>(a.distance));
  }
  sfDriv_release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // No command at all prints the usage without a reason line and exits with 2.
  if (argc < 2) return Usage(nullptr);
  const std::string cmd = argv[1];
  if (cmd == "make") return Make(argc - 2, argv + 2);
  if (cmd == "info") return Info(argc - 2, argv + 2);
  if (cmd == "drive") return Drive(argc - 2, argv + 2);
  // Help that was asked for goes to stdout with exit code 0; after a mistake the same text goes to
  // stderr with 2.
  if (cmd == "-h" || cmd == "--help") {
    fputs(kUsage, stdout);
    return 0;
  }
  return Usage(("unknown command " + cmd).c_str());
}
