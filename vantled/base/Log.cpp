/*
 * Drops lines below a process-wide threshold and writes the rest to standard error, flushing after
 * each.
 */
#include "base/Log.h"

#include <cstdarg>
#include <cstdio>

namespace {
LogLevel threshold = LogLevel::info;
// Indexed by int(level), so the order must match the enum's.
const char *const names[] = {"debug", "info", "warning", "error"};
} // namespace

void setLogLevel(LogLevel level)
{
    threshold = level;
}

void logLine(LogLevel level, const char *format, ...)
{
    if (level < threshold)
        return;
    // vsnprintf cuts a longer message to 2047 bytes.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "vantled %s: %s\n", names[int(level)], text);
    std::fflush(stderr);
}
