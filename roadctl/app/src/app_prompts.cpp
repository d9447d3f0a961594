/*
 * Turns a prompt id into its sound file name by direct array index, which a compile-time check
 * allows by proving that each id equals its position in the included list.
 */
#include "roadctl/app_prompts.h"

#include <iterator>

namespace {

struct PromptRow {
  int id;
  const char* file;
};

constexpr PromptRow kPrompts[] = {
#define BB_APP_PROMPT(name, id, folder, file) {id, file},
#include "roadctl/posts/prompt_list.h"
#undef BB_APP_PROMPT
};

constexpr bool IdsAreTheIndexes() {
  for (size_t i = 0; i < std::size(kPrompts); ++i)
    if (kPrompts[i].id != static_cast<int>(i)) return false;
  return std::size(kPrompts) == kAppPromptCount;
}
static_assert(IdsAreTheIndexes(), "the prompt list holds ids 0..270 in order");

}  // namespace

const char* AppPromptFileName(int id) {
  // Out-of-range ids give an empty string, not null.
  if (id < 0 || id >= kAppPromptCount) return "";
  return kPrompts[id].file;
}
