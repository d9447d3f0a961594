// The tools' values: the argument array from the command line or from the
// INI file named after the program, and that file's defaults.
#include <stdio.h>
#include <string.h>

#include <string>

#include "board/board.h"
#include "common/decimal.h"
#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"
#include "libjnxutil/libjnxutil.h"

namespace {

// Builds the argument array that the tools read, from the command line or, when no value was
// typed, from the INI file named after the program. Both ways give an array of owned copies with
// the program path at index 0, so the checks and the teardown need not know the source. INI values
// go by position: the order of the lines decides, and a key only serves to name a cut value in a
// trace. A missing INI file is written from the tool's defaults, and that run then ends. The later
// functions check the array's values and print what they refuse.
char* CopyText(const char* text, size_t max) {
  size_t n = strnlen(text, max);
  char* copy = static_cast<char*>(JNX_Malloc(n + 1, grab_tool.source, "CopyText"));
  if (!copy) return nullptr;
  memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

// An array of count empty slots; null (traced) without memory.
char** NewArray(int count, const char* caller) {
  // The slots start as null, which FreeArray skips, so a half-filled array can be freed with its
  // full count.
  char** values = static_cast<char**>(JNX_Calloc(size_t(count), sizeof(char*), grab_tool.source, caller));
  if (!values) JNX_Trace(grab_tool.module, 0, grab_tool.source, caller, "Allocation Fail!!\n");
  return values;
}

void FreeArray(char** values, int count) {
  if (!values) return;
  for (int i = 0; i < count; ++i)
    if (values[i]) JNX_Free(values[i], grab_tool.source, "grab_free_args");
  JNX_Free(values, grab_tool.source, "grab_free_args");
}

// The number of lines that carry a value.
int CountValues(JNXUTIL_INI* ini) {
  char key[JNXUTIL_INI_TEXT], value[JNXUTIL_INI_TEXT];
  int valid = 0, n = 0;
  // This reads the file to its end, so the values can only be read after a reset.
  while (JNXUtil_INIParseLine(ini, key, value, &valid) == 1)
    if (valid) ++n;
  return n;
}

}  // namespace

void grab_ini_path(const char* program, char* out, int size) {
  std::string path = BoardDirOfHost(program ? program : "");
  snprintf(out, size_t(size), "%s.ini", path.c_str());
}

int create_ini(const char* path) {
  JNX_FILE* f = JNX_FileOpen(path, "w");
  if (!f) {
    JNX_Trace(grab_tool.module, 0, grab_tool.source, "create_ini", "[%s] Fail to open file!!\n", path);
    return -1;
  }
  bool ok = true;
  for (int i = 0; i < grab_tool.default_count; ++i) {
    const GrabIniItem& item = grab_tool.defaults[i];
    // A "[" anywhere in the key makes a section line and drops the item's value; other items
    // become lines such as "width", tab, "=", tab, "1920".
    std::string line = strchr(item.key, '[') ? std::string(item.key) + "\n"
                                             : std::string(item.key) + "\t=\t" + item.value + "\n";
    if (JNX_FileWrite(f, line.data(), int(line.size())) != int(line.size())) ok = false;
  }
  // A failed close counts as a failed write, so the success line is printed only after each step
  // went through.
  if (JNX_FileClose(f) != 0) ok = false;
  if (!ok) {
    JNX_Trace(grab_tool.module, 0, grab_tool.source, "create_ini", "[%s] Fail to write file!!\n", path);
    return -1;
  }
  printf("[%s] INI file create!!!\n", path);
  return 0;
}

char** set_ini(const char* program, int* count) {
  *count = -1;
  char path[4096];
  grab_ini_path(program, path, sizeof path);
  JNXUTIL_INI* ini = JNXUtil_INIOpen(path);
  if (!ini) {
    // The count stays -1 unless the defaults were written; 0 is how grab_take_args tells a fresh
    // file from a failure.
    if (create_ini(path) == 0) *count = 0;
    return nullptr;
  }
  // Sized by the first pass; the second never fills more than that.
  int total = CountValues(ini) + 1;
  char** values = NewArray(total, "set_ini");
  int n = 0;
  bool no_memory = !values;
  if (values) {
    values[n] = CopyText(program, 4095);
    no_memory = !values[n++];
  }
  bool ok = !no_memory && JNXUtil_INIReset(ini) == 1;
  char key[JNXUTIL_INI_TEXT], value[JNXUTIL_INI_TEXT];
  int valid = 0;
  while (ok && n < total && JNXUtil_INIParseLine(ini, key, value, &valid) == 1) {
    if (!valid) continue;
    // A longer value no longer says what it said (a path names another
    // file): said once, so that the user sees why.
    if (strlen(value) > size_t(GRAB_VALUE_MAX))
      JNX_Trace(grab_tool.module, 0, grab_tool.source, "set_ini", "[%s] value of %s cut to %d characters\n", path, key,
                GRAB_VALUE_MAX);
    values[n] = CopyText(value, GRAB_VALUE_MAX);
    if (!values[n]) {
      no_memory = true;
      ok = false;
      break;
    }
    ++n;
  }
  JNXUtil_INIClose(ini);
  if (!ok) {
    // NewArray traces its own failure, so only a failed copy is traced here.
    if (no_memory && values) JNX_Trace(grab_tool.module, 0, grab_tool.source, "set_ini", "Allocation Fail!!\n");
    FreeArray(values, total);
    return nullptr;
  }
  *count = n;
  return values;
}

// Clears *args first, so grab_leave can be called after any result. The strings of argv are copied
// because grab_free_args hands each one to JNX_Free.
int grab_take_args(int argc, char** argv, GrabArgs* args) {
  args->count = 0;
  args->values = nullptr;
  if (argc < 2) {
    int count = 0;
    char** values = set_ini(argc > 0 ? argv[0] : "", &count);
    if (!values) return count == 0 ? 0 : -1;
    args->count = count;
    args->values = values;
    return 1;
  }
  char** values = NewArray(argc, "grab_take_args");
  if (!values) return -1;
  for (int i = 0; i < argc; ++i) {
    values[i] = CopyText(argv[i], strlen(argv[i]));
    if (!values[i]) {
      JNX_Trace(grab_tool.module, 0, grab_tool.source, "grab_take_args", "Allocation Fail!!\n");
      FreeArray(values, argc);
      return -1;
    }
  }
  args->count = argc;
  args->values = values;
  return 1;
}

void grab_free_args(GrabArgs* args) {
  FreeArray(args->values, args->count);
  args->values = nullptr;
  args->count = 0;
}

int grab_leave(GrabArgs* args, int status) {
  grab_free_args(args);
  JNX_TraceDeinit();
  return status;
}

bool grab_number(const GrabArgs& args, int index, const char* what, int* out) {
  // An index past the end reads as an empty text instead of reaching outside the array.
  const char* text = index < args.count ? args.values[index] : "";
  if (bb::ParseDecimal<int>(text, out)) return true;
  printf("invalid %s \"%s\": not a decimal number\n", what, text);
  return false;
}

// The order of the tests matters: the count is parsed and held to its range before it is
// multiplied, so a huge number cannot overflow the product.
bool grab_check_channels(const GrabArgs& args, int max_channels, int per_channel, int* total, const char** ini_path,
                         int leading) {
  *ini_path = nullptr;
  // A negative count would index the array before its channels.
  if (!grab_number(args, 1, "total channel", total) || *total < 0 || *total > max_channels ||
      args.count <= per_channel * *total + leading) {
    printf("invalid arguments num(%d)\n", args.count);
    return false;
  }
  // With 17 values a channel, one channel and one leading value this is 19: indexes 0 to 18 hold
  // the program path, the count and the channel, and values[19] is the optional path.
  int after = per_channel * *total + leading + 1;
  if (args.count > after) *ini_path = args.values[after];
  return true;
}

bool grab_check_pixel(int code, int max_code, int width, int height, int fps, int buffers, int channel) {
  if (code >= 1 && code <= max_code) return true;
  if (channel >= 0)
    printf("invalid clolor format ch(%d): w(%d)h(%d)fps(%d)bufs(%d)\n", channel, width, height, fps, buffers);
  else
    printf("invalid clolor format w(%d)h(%d)fps(%d)bufs(%d)\n", width, height, fps, buffers);
  return false;
}

int grab_capture_input(int ch) {
  std::string name = "PVX_CAPTURE_INPUT_" + std::to_string(ch);
  const char* text = JNX_GetEnv(name.c_str());
  int input = 0;
  if (text && !bb::ParseDecimal<int>(text, &input)) {
    JNX_Trace(grab_tool.module, 0, grab_tool.source, "grab_capture_input", "%s \"%s\" is not a number; input 0\n",
              name.c_str(), text);
    // Set again so that the result does not depend on what a failed parse left behind.
    input = 0;
  }
  return input;
}
