// The prompt table: the board path of every voice prompt's WAV file, by
// prompt id (WavId 0..270), fixed at build time from prompt_list.h.
#pragma once

#include <string>

constexpr int kWavTableSize = 271;

extern const char* const appWavTable[kWavTableSize];

// Entry id of appWavTable, or null for an id outside 0..270 (logged).
const char* GetWavPathByIndex(int id);
// The same as a text, "" for an id outside the table (the drivers' form).
std::string GetWavPathText(int id);
