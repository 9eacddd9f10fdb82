/*
 * Turns usage figures into short localised texts, and the day lines of a service into the geometry
 * of a chart. Results rest on the arguments, the locale, the translations and, for days and times,
 * the system time zone; the present comes in as `now`, so texts made with the same value agree. A
 * day travels as the id of its line: usageDay reads it back, dayLinesRange finds the extent of the
 * days, and dayChart places bars and marks within it. The helpers at the top hold the shared
 * rounding, sorting and time formats.
 */
#include "usage/screens/UsageTexts.h"

#include "core/LocaleText.h"
#include "connection/wire/SessionInfo.h"
#include "usage/UsagePeriod.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace UsageTexts {

namespace {

// Without a translation the English text comes back. Many texts are fragments joined with +, so
// the spaces at their ends are part of them and have to survive translation.
QString tr(const char *text)
{
    return QCoreApplication::translate("Usage", text);
}

const QString dot = QStringLiteral(" \u00B7 ");

// Calendar days and clock times are read in the system time zone: 23:30 UTC is already the next
// day at UTC+2.
QDateTime local(Date date)
{
    return date.toQDateTime().toTimeZone(QTimeZone::systemTimeZone());
}

// The abbreviated weekday, hour and minute in the locale's order.
QString weekdayTime(Date date)
{
    const QLocale locale;
    const QDateTime when = local(date);
    return locale.dayName(when.date().dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), QLocale::ShortFormat);
}

QString shortTime(Date date)
{
    return QLocale().toString(local(date).time(), QLocale::ShortFormat);
}

// Equal names stay in the order given, so the result is repeatable only if the caller's order is.
QString sortedNames(QStringList names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return LocaleText::standardCompare(a, b) < 0; });
    return names.join(QStringLiteral(", "));
}

// Rounded half away from zero; a share past what a whole number holds reads as it comes.
QString wholePercent(double value)
{
    // Converting a double beyond the range of qint64 is undefined, and that range ends near
    // 9.22e18, so the test stops a little short of it. NaN, infinities and such huge values are
    // written with up to three significant digits instead.
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || std::abs(rounded) >= 9.0e18)
        return QString::number(value, 'g', 3);
    return QString::number(qint64(rounded));
}

// A step of 1, 2, 2.5 or 5 times a power of ten that splits `top` into about four marks; never
// under a cent, the least a mark can show.
double niceStep(double top)
{
    // `top` must be above 0, as the logarithm of 0 is minus infinity; dayChart checks this first.
    // For a top of 7, `rough` is 1.75 and `power` is 1, so 2 is the first factor that reaches it
    // and the step is 2.
    const double rough = top / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Holds if rounding errors leave even the largest factor just short of `rough`.
    double step = 10 * power;
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    return std::max(step, 0.01);
}

// "$" and the amount with no more decimals than it needs, at most two ($0, $0.5, $1.25).
QString dollars(double value)
{
    // Rounding to cents first is what limits the decimals: the shortest form would write 1.2345 in
    // full, but after rounding it writes 1.23.
    const double cents = std::round(value * 100) / 100;
    return QStringLiteral("$") + QLocale().toString(cents, 'f', QLocale::FloatingPointShortest);
}

} // namespace

// The order of the tests decides: plan, then custom provider, then a plain missing price. At cost
// 0, an unpriced plan line with a plan value of 0 says there is no price, while a plan value of 3
// makes it "Covered by plan". Once something was charged, the cost is shown even on a plan, with a
// suffix if part of the line had no price.
QString amountText(const UsageReport::Line &line)
{
    const bool free = line.cost == 0;
    if (line.onPlan && free && line.unpriced && line.planValue == 0)
        return tr("Plan \u00B7 no price");
    if (line.onPlan && free)
        return tr("Covered by plan");
    if (line.onProvider && free && line.unpriced && line.providerValue == 0)
        return tr("Custom Provider \u00B7 no price");
    if (line.onProvider && free)
        return tr("Billed by Custom Provider");
    if (line.unpriced && free)
        return tr("no price");
    if (line.unpriced)
        return costText(line.cost) + tr(" + no price");
    return costText(line.cost);
}

// A plus sign marks a value that comes on top of an amount already shown. With cost 0 and a plan
// value of 3, the row stands alone as a value at API prices; with cost 1 it becomes an addition
// covered by the plan. Values of 0 add no row, and the tokens come last.
QStringList amountDetails(const UsageReport::Line &line)
{
    QStringList rows;
    if (line.planValue > 0)
        rows << (line.cost == 0 ? costEstimateText(line.planValue) + tr(" at API prices")
                                : QStringLiteral("+ ") + costEstimateText(line.planValue) + tr(" covered by plan"));
    // The plan's row may stand above this one, so the form without a plus needs the plan value to
    // be 0 as well as the cost.
    if (line.providerValue > 0)
        rows << (line.planValue == 0 && line.cost == 0
                     ? costEstimateText(line.providerValue) + tr(" at API prices")
                     : QStringLiteral("+ ") + costEstimateText(line.providerValue) + tr(" through Custom Provider"));
    rows << tokensText(line.tokensIn, line.tokensOut);
    return rows;
}

QString tokensText(qint64 in, qint64 out)
{
    return compactCount(in) + tr(" tokens in, ") + compactCount(out) + tr(" out");
}

// The lines may come in any order, as each is compared with both ends. Ids that don't read as a
// day are passed over.
std::optional<std::pair<Date, Date>> dayLinesRange(const QList<UsageReport::Line> &lines)
{
    std::optional<Date> first, last;
    for (const auto &line : lines) {
        const auto day = usageDay(line.id, QTimeZone::systemTimeZone());
        if (!day)
            continue;
        if (!first || *day < *first)
            first = day;
        if (!last || *last < *day)
            last = day;
    }
    // `first` and `last` are both set by the first readable day, so testing one covers both.
    if (!first)
        return std::nullopt;
    return std::pair{*first, last->addingSeconds(86400)};
}

// Cost and tokens are always named, even at 0; the plan and provider parts appear only above 0.
QString daySummaryText(const UsageReport &report)
{
    QStringList parts{costText(report.totalCost()) + tr(" estimated")};
    if (report.planValueTotal() > 0)
        parts << costEstimateText(report.planValueTotal()) + tr(" covered by plan");
    if (report.providerValueTotal() > 0)
        parts << costEstimateText(report.providerValueTotal()) + tr(" through Custom Provider");
    parts << tokensText(report.tokensIn(), report.tokensOut());
    return parts.join(dot);
}

QString barFill(double usedPercent)
{
    const double p = std::clamp(usedPercent, 0.0, 100.0);
    if (p >= 90)
        return QStringLiteral("red");
    if (p >= 70)
        return QStringLiteral("orange");
    return QStringLiteral("accent");
}

double barShare(double usedPercent)
{
    // std::clamp would hand NaN straight back, since comparisons with it are false, and the bar
    // would get no usable length.
    if (std::isnan(usedPercent))
        return 0;
    return std::clamp(usedPercent, 0.0, 100.0) / 100;
}

// The percentage isn't limited here as it is for the bar: 130 reads "130% used" beside a full bar.
// Without a coming reset, the last part goes together with its dot.
QString planWindowLine(const PlanLimit::Window &window, const QString &fallback, Date now)
{
    QString text = planWindowLabel(window.windowMinutes, fallback) + dot + wholePercent(window.usedPercent) + tr("% used");
    if (const auto reset = planResetText(window.resetsAt, now))
        text += dot + tr("resets ") + *reset;
    return text;
}

// A reset at this very moment counts as past. The limit is 86400 seconds, not midnight: on Monday
// at 15:00, a reset on Tuesday at 14:00 shows its time, and one on Tuesday at 16:00 shows the
// weekday.
std::optional<QString> planResetText(std::optional<double> resetsAt, Date now)
{
    if (!resetsAt || *resetsAt <= now.unixSeconds())
        return std::nullopt;
    const Date when = Date::fromUnix(*resetsAt);
    if (*resetsAt - now.unixSeconds() < 86400)
        return shortTime(when);
    return QLocale().dayName(local(when).date().dayOfWeek(), QLocale::ShortFormat);
}

QString seenText(const PlanUsage &plan, const QHash<QUuid, QString> &names, Date now)
{
    const std::optional<Date> seen = plan.seenAt;
    // The time starts in lower case because it may follow the server list. Local dates are
    // compared, not elapsed hours, so at 00:10 a report from 23:50 already carries its weekday.
    QString asOf;
    if (!seen)
        asOf = tr("time not reported");
    else if (local(*seen).date() == local(now).date())
        asOf = tr("as of ") + shortTime(*seen);
    else
        asOf = tr("as of ") + weekdayTime(*seen);
    if (plan.accountKey && !plan.accountKey->startsWith(QStringLiteral("server:"))) {
        const QString list = plan.serverList(names, 3);
        return list.isEmpty() ? asOf : tr("On ") + list + dot + asOf;
    }
    // Here the time stands alone and begins the line, so its first letter is raised; the rest
    // keeps its case.
    return asOf.left(1).toUpper() + asOf.mid(1);
}

// The two product names are left untranslated. An unknown id ends up as "Other", as does the
// "other" that usageScreen passes in.
QString serviceName(const QString &planID)
{
    if (planID == QStringLiteral("claude"))
        return QStringLiteral("Claude");
    if (planID == QStringLiteral("chatgpt"))
        return QStringLiteral("ChatGPT");
    return tr("Other");
}

// Ids are gathered without duplicates, those with plans first. The stable sort then keeps that
// order among services of equal rank.
QStringList planGroupOrder(const QList<PlanUsage> &plans, const QMap<QString, QList<QUuid>> &quiet)
{
    QStringList ids;
    for (const auto &plan : plans)
        if (!ids.contains(plan.id))
            ids << plan.id;
    for (auto it = quiet.keyBegin(); it != quiet.keyEnd(); ++it) // a QMap's keys come sorted
        if (!ids.contains(*it))
            ids << *it;
    std::stable_sort(ids.begin(), ids.end(),
                     [](const QString &a, const QString &b) { return planServiceRank(a) < planServiceRank(b); });
    return ids;
}

QString quietPlanText(const QList<QUuid> &servers, const QString &planID, const QHash<QUuid, QString> &names)
{
    // Servers without a saved name are dropped here, whereas serverNames would put "a server" in
    // their place.
    QStringList found;
    for (const QUuid &id : servers)
        if (names.contains(id))
            found << names.value(id);
    return serviceName(planID) + tr(", not reporting yet: ") + shortList(found, 3)
        + tr(" (their limits show after the next chat there)");
}

QString keptNoteText(QStringList names, Date date, Date now)
{
    // The weekday is added only when the count isn't from today's local date.
    const QString when = local(date).date() == local(now).date() ? shortTime(date) : weekdayTime(date);
    return tr("Counted as of ") + when + QStringLiteral(": ") + sortedNames(std::move(names));
}

QString notConnectedNoteText(QStringList names)
{
    return tr("Not included: ") + sortedNames(std::move(names));
}

QString outdatedNoteText(QStringList names)
{
    return tr("Update Vantle to count: ") + sortedNames(std::move(names));
}

QString failedNoteText(QStringList names)
{
    return tr("Couldn't count: ") + sortedNames(std::move(names));
}

// The result has one name per id in the same order, so two unknown ids give "a server" twice.
QStringList serverNames(const QList<QUuid> &ids, const QHash<QUuid, QString> &names)
{
    QStringList out;
    for (const QUuid &id : ids)
        out << names.value(id, tr("a server"));
    return out;
}

// The series are chosen first, then the horizontal extent, then the bars along with the tallest
// day, and last the marks, which need both the extent and that height. `days` lets several charts
// share an extent; without it the chart uses the range of its own lines.
DayChart dayChart(const QList<UsageReport::Line> &lines, const std::optional<std::pair<Date, Date>> &days, Date now)
{
    DayChart chart;
    const bool hasPlan = std::any_of(lines.begin(), lines.end(), [](const auto &l) { return l.planValue > 0; });
    const bool hasCost = std::any_of(lines.begin(), lines.end(), [](const auto &l) { return l.cost > 0; });
    // The estimate is dropped only when a plan covered something and nothing was charged, as it
    // would be a series of zeros. With neither, it stays as the only series.
    chart.drawsEstimate = !hasPlan || hasCost;
    chart.legend = hasPlan;
    if (chart.drawsEstimate)
        chart.series << QStringLiteral("Estimate");
    if (hasPlan)
        chart.series << QStringLiteral("Covered by plan");

    const auto own = dayLinesRange(lines);
    const auto extent = days ? days : own;
    const double start = extent ? extent->first.unixSeconds() : now.unixSeconds();
    const double end = extent ? extent->second.unixSeconds() : now.unixSeconds();
    // With no readable day, start and end are both `now`; the floor of one second keeps share()
    // from dividing by 0. In an extent of ten days, the start of the third day lies at 0.2.
    const double span = std::max(end - start, 1.0);
    const auto share = [&](double at) { return (at - start) / span; };

    double top = 0;
    for (const auto &line : lines) {
        const auto day = usageDay(line.id, QTimeZone::systemTimeZone());
        if (!day)
            continue;
        DayChart::Bar bar;
        bar.start = share(day->unixSeconds());
        // addDays steps by calendar day, so a day of 23 or 25 hours at a clock change still ends
        // where the next begins.
        bar.end = share(local(*day).addDays(1).toSecsSinceEpoch());
        bar.estimate = chart.drawsEstimate ? line.cost : 0;
        bar.plan = std::max(line.planValue, 0.0);
        // The axis has to hold both amounts of a day together: 3 estimated and 4 covered need 7.
        top = std::max(top, bar.estimate + bar.plan);
        chart.bars << bar;
    }
    // With eight lines or more the width stays unset.
    if (lines.size() < 8)
        chart.barWidth = 28;

    if (top > 0) {
        // The top is raised to a whole number of steps: 7 with a step of 2 gives 8 and marks at
        // $0, $2, $4, $6 and $8. The tiny 1e-9 absorbs rounding errors, so a ratio a hair above 3
        // doesn't gain a fourth step and the topmost mark isn't lost.
        const double step = niceStep(top);
        chart.top = std::ceil(top / step - 1e-9) * step;
        for (int i = 0; i * step <= chart.top + 1e-9; ++i)
            chart.valueMarks << DayChart::Mark{i * step / chart.top, dollars(i * step)};
    } else if (!lines.isEmpty()) {
        // No amount on any day: an axis of made-up dollars would read as a real $0 to $1.
        const bool unpriced = std::any_of(lines.begin(), lines.end(), [](const auto &l) { return l.unpriced; });
        // One unpriced line is enough for the first text; the other needs every line to have had a
        // price.
        chart.emptyText = unpriced ? tr("No amounts to chart: these models have no price.")
                                   : tr("No amounts to chart: this usage cost nothing.");
    }

    // Rounding evens out an hour gained or lost to a clock change. Ten days get a mark each; from
    // eleven on there is one a week, so thirty days are marked at days 0, 7, 14, 21 and 28.
    const double dayCount = extent ? std::round((end - start) / 86400) : 0;
    const int every = extent && dayCount >= 11 ? 7 : 1;
    const QLocale locale;
    QDateTime mark = local(Date::fromUnix(start));
    // The end is included, so a mark can sit on the right edge.
    for (int i = 0; mark.toSecsSinceEpoch() <= end; ++i, mark = mark.addDays(every)) {
        chart.dayMarks << DayChart::Mark{share(double(mark.toSecsSinceEpoch())),
                                         locale.monthName(mark.date().month(), QLocale::ShortFormat) + QLatin1Char(' ')
                                             + QString::number(mark.date().day())};
        // Caps the marks however long the extent is.
        if (i > 400)
            break;
    }
    return chart;
}

} // namespace UsageTexts
