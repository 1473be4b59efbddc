/*
 * Prints one formatted line per call to stderr, gated by a flag read once at static
 * initialisation.
 */
#include "core/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
const bool g_trace_on = std::getenv("TRK_TRACE") != nullptr;
}

void trace(const char* format, ...) {
    if (!g_trace_on) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}
