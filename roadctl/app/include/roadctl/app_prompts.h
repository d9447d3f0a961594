// The voice prompts by id (the WavId the play wrappers take) and their file
// names.
#pragma once

#include <cstdint>

enum APP_WAV_ID : int32_t {
#define BB_APP_PROMPT(name, id, folder, file) name = id,
#include "roadctl/posts/prompt_list.h"
#undef BB_APP_PROMPT
};

constexpr int kAppPromptCount = 271;

// The file name of a prompt without folder and ".wav" ("start_drive" for 4),
// or "" for an id outside 0..270.
const char* AppPromptFileName(int id);
