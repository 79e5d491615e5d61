/*
 * Prints notices to stdout while a process-wide flag is on, flushing so they appear at once.
 */
#include "platform/Log.h"

#include <cstdio>

namespace orb::Log {

namespace {
bool g_verbose = false;
}

void SetVerbose(bool on) { g_verbose = on; }
bool verbose() { return g_verbose; }

void Info(const std::string& line) {
    if (!g_verbose) return;
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace orb::Log
