/*
 * Turns a used count and a size into the ring's share, its tone and the texts, and decides when a
 * new chat is offered. A size below 1 means no known limit to divide by, so the shares become 0
 * and the tone stays secondary. The percentage texts all go through the same rounding, while tone
 * and hint compare the unrounded share.
 */
#include "chat/controls/ContextGauge.h"

#include "connection/wire/Versions.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

double ContextGauge::fraction() const
{
    if (usage.size < 1)
        return 0;
    // With 300 used of 200 the ratio 1.5 is capped to 1.0, so the percentage stops at 100.
    return std::min(double(usage.used) / double(usage.size), 1.0);
}

int ContextGauge::percent() const
{
    // For example, 25k of 200k is 0.125, so 12.5 is rounded to 13.
    return int(std::round(fraction() * 100));
}

double ContextGauge::arc() const
{
    if (usage.size < 1)
        return 0;
    return std::clamp(double(usage.used) / double(usage.size), 0.0, 1.0);
}

ContextGauge::Tone ContextGauge::tone() const
{
    if (usage.size < 1)
        return Tone::secondary;
    // Unrounded, so 79.7% is shown as 80% but is still orange.
    const double r = double(usage.used) / double(usage.size);
    if (r < orangeFrom)
        return Tone::secondary;
    return r < redFrom ? Tone::orange : Tone::red;
}

bool ContextGauge::isLarge() const
{
    return usage.size >= 1 && fraction() >= hintFrom;
}

QString ContextGauge::costNote(const std::optional<double> &estimate, const std::optional<Cost> &cost)
{
    // An estimate wins over the cost whenever it is present, even at zero, where the note reads
    // "$0.00 so far, estimated".
    if (estimate)
        return QStringLiteral(" · ") + estimateText(*estimate) + QStringLiteral(" so far, estimated");
    if (cost)
        return QStringLiteral(" · ") + cost->text() + QStringLiteral(" so far");
    return QString();
}

QString ContextGauge::tooltip(const QString &costNote) const
{
    // The note goes in last, so a percent sign with a digit in it cannot be taken for a
    // placeholder.
    return QCoreApplication::translate("ContextControl", "%1% of context used%2").arg(percent()).arg(costNote);
}

QString ContextGauge::headline() const
{
    return QCoreApplication::translate("ContextControl", "%1% of context used").arg(percent());
}

QString ContextGauge::numbers(const QString &costNote) const
{
    return compactCount(usage.used) + QStringLiteral(" of ") + compactCount(usage.size) + QStringLiteral(" tokens") + costNote;
}

QString ContextGauge::accessibilityLabel() const
{
    return QCoreApplication::translate("ContextControl", "Context %1 percent full").arg(percent());
}

QString ContextGauge::hint()
{
    return QStringLiteral("Each step re-reads the whole conversation; compacting makes the rest of this chat cheaper.");
}

QString ContextGauge::compactNote()
{
    return QCoreApplication::translate("ContextControl",
                                       "Compacting has the agent summarise the conversation so far, to make room.");
}

bool ContextGauge::offersNewChat(bool canCompact, bool isDraft, bool hasConnection,
                                 const std::optional<QString> &daemonVersion) const
{
    // The version is tested before it is dereferenced, so a daemon that gave none gets no offer.
    return canCompact && isLarge() && !isDraft && hasConnection && daemonVersion
        && versionAtLeast(*daemonVersion, QString::fromLatin1(forkVersion));
}

QString estimateText(double amount)
{
    // Zero must be tested first, or it would read "< $0.01"; 0.004 does read so, and 1.5 becomes
    // "≈ $1.50" in an English locale.
    if (amount == 0)
        return QStringLiteral("$0.00");
    if (amount < 0.01)
        return QStringLiteral("< $0.01");
    return QStringLiteral("≈ $") + QLocale().toString(amount, 'f', 2);
}
