// The three-line banner in bold red that drivers print for an event at level
// -1: a dashed line, the text, a dashed line.
#pragma once

class CDriverBase;

void DrvEventBanner(CDriverBase* driver, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
