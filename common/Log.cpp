/*
 * Drops entries below a process-wide threshold, formats the others into a fixed buffer, where text
 * beyond 2047 bytes is cut off, and writes them to standard error with program and level in front.
 */
#include "common/Log.h"

#include <cstdarg>
#include <cstdio>

namespace {
LogLevel threshold = LogLevel::info;
const char *program = "vantled";
const char *const names[] = {"debug", "info", "warning", "error"};
} // namespace

void setLogLevel(LogLevel level)
{
    threshold = level;
}

void setLogName(const char *name)
{
    // Only the pointer is kept, so the text must stay alive for all later entries.
    program = name;
}

void logLine(LogLevel level, const char *format, ...)
{
    if (level < threshold)
        return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "%s %s: %s\n", program, names[int(level)], text);
    std::fflush(stderr);
}
