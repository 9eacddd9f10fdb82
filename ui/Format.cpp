#include "ui/Format.h"

#include "core/LocaleText.h"

#include <algorithm>
#include <cmath>

namespace {

// JavaScript numbers are doubles; counts beyond what a 64-bit integer holds are clamped.
qint64 toInteger(double value)
{
    if (!std::isfinite(value))
        return 0;
    return qint64(std::clamp(std::round(value), -9.2e18, 9.2e18));
}

} // namespace

Format::Format(QObject *parent) : QObject(parent) {}

QString Format::groupedNumber(double value) const
{
    return LocaleText::groupedNumber(toInteger(value));
}

QString Format::byteCount(double bytes) const
{
    return LocaleText::byteCount(toInteger(bytes));
}

QString Format::shortDuration(double seconds) const
{
    return LocaleText::shortDuration(std::isfinite(seconds) ? seconds : 0);
}
