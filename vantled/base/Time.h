#pragma once

// Dates as the protocol writes them, and days as usage counts them.

#include <cstdint>
#include <string>

// ISO 8601 in UTC with milliseconds: 2025-03-01T12:00:00.250Z.
std::string isoTime(int64_t unixMillis);
// The UTC calendar day of a time: 2025-03-01. Usage is counted by UTC days, which is how the app
// asks for a period's rows, wherever the server and the person are.
std::string utcDay(int64_t unixMillis);
