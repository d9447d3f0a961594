// The options of roadui and the start-mode words.
#include <getopt.h>

#include <cstring>

#include "roadui/gui.h"
#include "roadui/gui_log.h"

namespace {

struct StartWord {
  const char* word;
  int mode;
};

// In the order they are compared; the first match wins.
constexpr StartWord kStartWords[] = {
    {"CALIBRATION", GUI_START_MODE_CALIBRATION},
    {"DRIVE", GUI_START_MODE_DRIVE},
    {"NORMAL", GUI_START_MODE_DRIVE},
    {"PARK", GUI_START_MODE_PARK},
    {"PLAY", GUI_START_MODE_PLAY},
    {"SETTING", GUI_START_MODE_SETTING},
    {"NOSD", GUI_START_MODE_NOSD},
    {"NOTSUPPORTSD", GUI_START_MODE_NOTSUPPORTSD},
    {"SDERROR", GUI_START_MODE_SDERROR},
    {"SDFORMAT", GUI_START_MODE_SDFORMAT},
    {"SDREVERSE", GUI_START_MODE_SDREVERSE},
    {"SDSELECT", GUI_START_MODE_SDSELECT},
    {"INITPOWERON", GUI_START_MODE_INITPOWERON},
    {"POWERON", GUI_START_MODE_POWERON},
    {"POWEROFF", GUI_START_MODE_POWEROFF},
    {"RESET", GUI_START_MODE_RESET},
    {"UPGRADE", GUI_START_MODE_UPGRADE},
    {"UPGRADE_MODE", GUI_START_MODE_UPGRADE_MODE},
    {"EVENT", GUI_START_MODE_EVENT},
    {"SLEEP", GUI_START_MODE_SLEEP},
    {"KS", GUI_START_MODE_KS},
    {"IMAGE", GUI_START_MODE_IMAGE},
    {"IMG", GUI_START_MODE_IMG},
    {"POPUP", GUI_START_MODE_POPUP},
    {"CAPTURE", GUI_START_MODE_CAPTURE},
    {"FBTEST", GUI_START_MODE_FBTEST},
    {"ONGPS", GUI_START_MODE_ONGPS},
    {"SPEEDCAM", GUI_START_MODE_SPEEDCAM},
};

// Help text only: parsing goes by kStartWords, so a new word has to be added there to work and
// here to be shown.
constexpr const char* kUsage[] = {
    kGuiDashLine,
    "Usage: ./roadui [OPTION]",
    kGuiDashLine,
    "-h              : help",
    "-s [Start Mode] : gui start mode",
    "CALIBRATION     : calibration gui",
    "DRIVE           : drive record start gui",
    "PARK            : park record start gui",
    "PLAY            : play list gui",
    "SETTING         : setting gui",
    "NOSD            : no sd gui",
    "NOTSUPPORTSD    : not support sd gui",
    "SDERROR         : sd error gui",
    "SDFORMAT        : sd format gui",
    "POWERON         : power on gui",
    "POWEROFF        : power off gui",
    "RESET           : reset gui",
    "UPGRADE         : firmware upgrade gui",
    "EVENT           : event notificaton",
    "SLEEP           : power on wait.",
    "IMAGE           : image viewer",
    "IMG             : resource validation test",
    "POPUP           : show all popups",
    "CAPTURE         : capture(bmp image) all popups",
};

void PrintUsage() {
  // Each line is passed as an argument, not as the format, so a percent sign in the help text
  // would print as it is.
  for (const char* line : kUsage) GuiPrint("%s\n", line);
}

// "-n": a longer name would be cut and silently select another model.
int TakeModel(const char* name, GUI_COMMAND_LINE* line) {
  size_t length = strlen(name);
  // A name exactly as long as the array is refused too, since it would leave no byte for the
  // terminating zero.
  if (length >= sizeof(line->model)) {
    GuiDebugPrint(-1, "-n: a model name of %zu characters is longer than %d; refused\n", length,
                  kGuiModelNameSize - 1);
    return -1;
  }
  // Clearing the whole array supplies the terminator that memcpy does not copy, and removes the
  // rest of a longer name from an earlier -n.
  memset(line->model, 0, sizeof(line->model));
  memcpy(line->model, name, length);
  return 1;
}

}  // namespace

// Whole words are compared and case counts, so UPGRADE does not catch UPGRADE_MODE and "drive" is
// unknown. A null or unknown word gives GUI_START_MODE_NONE.
int GuiStartModeOfWord(const char* word) {
  if (!word) return GUI_START_MODE_NONE;
  for (const StartWord& w : kStartWords)
    if (strcmp(word, w.word) == 0) return w.mode;
  return GUI_START_MODE_NONE;
}

// Answers 1 when the options are read, 0 after the help and -1 for a refused model name. Only -n
// and -s write to line, so the caller must fill in the defaults beforehand; a repeated option
// overrides the earlier one.
int GuiParseCommandLine(int argc, char** argv, GUI_COMMAND_LINE* line) {
  optind = 0;  // a fresh scan, also when called again
  int option;
  // The colon after n and s makes getopt demand an argument, so optarg is set in both cases.
  while ((option = getopt(argc, argv, "hn:s:")) != -1) {
    switch (option) {
      case 'h':
        PrintUsage();
        // Scanning stops here: options before -h have already changed line, and those after it are
        // not read.
        return 0;
      case 'n':
        if (TakeModel(optarg, line) < 0) return -1;
        break;
      case 's': {
        if (strcmp(optarg, "IMAGE") == 0) GuiPrint("***** Image Viewer Mode *****\n");
        int mode = GuiStartModeOfWord(optarg);
        // An unknown word leaves the mode as it was, and the line printed next shows the word
        // beside the mode still in force: "-s PARK -s XYZ" stays at PARK.
        if (mode != GUI_START_MODE_NONE) line->startMode = mode;
        GuiPrint("Start Mode - %s(%d)\n", optarg, line->startMode);
        break;
      }
      default:  // getopt has said what was wrong; the option is skipped
        break;
    }
  }
  return 1;
}
