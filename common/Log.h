#pragma once

// The daemon's log: one line per entry on standard error (the journal, under systemd; the log
// file, when started detached). Never given a secret.

enum class LogLevel { debug, info, warning, error };

void logLine(LogLevel level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Entries below this level are left out; VANTLED_LOG=debug shows every entry.
void setLogLevel(LogLevel level);
// The program name each entry starts with ("vantled" unless another program sets its own).
void setLogName(const char *name);

#define VLOG_DEBUG(...) logLine(LogLevel::debug, __VA_ARGS__)
#define VLOG_INFO(...) logLine(LogLevel::info, __VA_ARGS__)
#define VLOG_WARN(...) logLine(LogLevel::warning, __VA_ARGS__)
#define VLOG_ERROR(...) logLine(LogLevel::error, __VA_ARGS__)
