/*
 * Keeps one constant log module and hands out references to it.
 */
#include "roadctl/posts/app_log_module.h"

namespace {

constexpr bb::LogModule kAppLog{"[APP] ", "BB_DEBUG_APP"};

}  // namespace

const bb::LogModule& AppLogModule() { return kAppLog; }
