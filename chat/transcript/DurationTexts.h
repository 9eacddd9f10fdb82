#pragma once

#include <QString>

// Short texts for lengths of time shown in the transcript and beside the goal controls.

// Seconds as "45s", "2m", "2m 5s" or "1h 3m" (rounded to whole seconds, halves away from zero).
QString durationText(double seconds);
// Minutes as "15m", "90m" or "2h": hours only for a whole number of hours from 60 up.
QString shortDuration(qint64 minutes);
