/*
 * Turns the servers' usage readings into titled bars and account blocks made of finished texts.
 * Readings are grouped by provider account, and each group gives one bar. Within a group they are
 * split again by key, so that a key used on several servers is counted once, through its latest
 * reading. Fresh readings are preferred over stale ones at both levels. Titles are made distinct
 * only after all bars exist, and sorting comes last. Nothing is kept between calls except a
 * constant number locale, and the current time is passed in.
 */
#include "agents/ProviderBars.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <set>

namespace {
using ReadingEntry = std::pair<QUuid, ProviderReading>;

// Looks the text up under the fixed context "ProviderBars", because these are free functions
// without a class `tr`.
QString barText(const char *text)
{
    return QCoreApplication::translate("ProviderBars", text);
}

// Built once, on first use, and shared by the number texts, so separators stay the same whatever
// the person's locale is: 1234.5 is always written with a comma for thousands and a point for
// decimals.
const QLocale &usEnglish()
{
    static const QLocale locale = [] {
        QLocale l(QLocale::English, QLocale::UnitedStates);
        l.setNumberOptions(QLocale::DefaultNumberOptions);
        return l;
    }();
    return locale;
}

// Days, months and clock times are all taken from the UTC form, so a period starting at midnight
// UTC isn't shown as the day before on a machine west of it.
QDateTime utc(Date date)
{
    return date.toQDateTime().toUTC();
}

// For the drawn length of a bar only; the text beside it may go past 100. A use of 123.44 fills
// the bar to 100 while `percentText` says "123.4%".
double clampedPercent(double value)
{
    return std::clamp(value, 0.0, 100.0);
}

// Readings in a fixed order (by server id), so that "the first met" is the same on every run.
QList<ReadingEntry> ordered(const ProviderReadings &readings)
{
    QList<ReadingEntry> out;
    for (auto it = readings.cbegin(); it != readings.cend(); ++it)
        out.append({it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const ReadingEntry &a, const ReadingEntry &b) { return a.first < b.first; });
    return out;
}

// The provider's own update time wins over the time the server read it, so a late read of old
// figures doesn't pass for the newest.
Date readingDate(const ProviderReading &reading)
{
    return reading.usage.updatedAt.value_or(reading.readAt);
}

// The reading with the latest date; the first met among equals.
ProviderReading latestReading(const QList<ReadingEntry> &entries)
{
    // The list must not be empty. The strict comparison below keeps the earlier entry on a tie,
    // which after `ordered` is the one with the lower server id.
    const ReadingEntry *latest = &entries.first();
    for (const auto &entry : entries)
        if (readingDate(entry.second) > readingDate(latest->second))
            latest = &entry;
    return latest->second;
}

// Without a stale set nothing counts as fresh, the same as if every server were listed in it.
bool isFresh(const QUuid &id, const std::optional<QSet<QUuid>> &stale)
{
    return stale && !stale->contains(id);
}

// The fresh entries, or all of them when none is fresh.
QList<ReadingEntry> freshOrAll(const QList<ReadingEntry> &entries, const std::optional<QSet<QUuid>> &stale)
{
    QList<ReadingEntry> fresh;
    for (const auto &entry : entries)
        if (isFresh(entry.first, stale))
            fresh.append(entry);
    return fresh.isEmpty() ? entries : fresh;
}

// One key's share of a bar: the reading chosen for the key, with the key group as its id.
struct KeyUse {
    QString group;
    std::optional<QString> keyHint;
    ProviderUsage usage;
};

std::optional<QString> accountName(const ProviderReading &reading)
{
    return reading.usage.account ? reading.usage.account->name : std::nullopt;
}
} // namespace

// The prefixes keep the three kinds of group apart, so an account id can't meet a host of the same
// text. An account spans hosts and keys, while a key hint counts only within its host.
QString ProviderReading::accountGroup() const
{
    if (usage.account)
        return QStringLiteral("account:") + usage.account->id;
    if (keyHint)
        return QStringLiteral("key:") + host + QLatin1Char('/') + *keyHint;
    return QStringLiteral("host:") + host;
}

// Readings without a hint share the group "<host>/", so on one host they count as a single key.
QString ProviderReading::keyGroup() const
{
    return host + QLatin1Char('/') + keyHint.value_or(QString());
}

QString percentText(double value)
{
    // Negative values become 0. One decimal is kept unless it is zero, and thousands commas go:
    // 42.04 gives "42%", 1234.5 gives "1234.5%".
    QString text = usEnglish().toString(std::max(value, 0.0), 'f', 1);
    text.remove(QLatin1Char(','));
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text + QLatin1Char('%');
}

QString moneyText(double amount, const std::optional<QString> &currency)
{
    // Cents are left out only for whole amounts from 1 up: 12 gives "$12", 12.5 gives "$12.50" and
    // 0 gives "$0.00".
    const bool whole = amount >= 1 && std::floor(amount) == amount;
    const QString number = usEnglish().toString(amount, 'f', whole ? 0 : 2);
    // A missing currency is taken as US dollars. Other codes follow the number in capitals, as in
    // "12.50 EUR".
    const QString code = currency ? currency->toUpper() : QStringLiteral("USD");
    if (code == QLatin1String("USD"))
        return QLatin1Char('$') + number;
    return number + QLatin1Char(' ') + code;
}

QString dayText(Date date)
{
    const QDate day = utc(date).date();
    return QLocale().monthName(day.month(), QLocale::ShortFormat) + QLatin1Char(' ') + QString::number(day.day());
}

QString requestsText(qint64 count)
{
    if (count == 1)
        return barText("1 request");
    return usEnglish().toString(count) + barText(" requests");
}

QString periodWords(const ProviderUsage &usage)
{
    const auto &period = usage.period;
    // A usage without a period, or with a period of no stated kind, reads as monthly.
    const QString kind = period && period->kind ? *period->kind : QStringLiteral("month");
    if (kind == QLatin1String("month")) {
        if (!period || !period->start)
            return barText("this month");
        return QLocale().standaloneMonthName(utc(*period->start).date().month(), QLocale::LongFormat);
    }
    if (kind == QLatin1String("week"))
        return barText("this week");
    if (kind == QLatin1String("day"))
        return barText("today");
    // Any other kind is written as its days, with whichever ends are known.
    QStringList days;
    if (period && period->start)
        days.append(dayText(*period->start));
    if (period && period->end) {
        // The end is exclusive, so a second is taken off to land on the last day covered: 1 March
        // to 8 March, both at midnight, gives 1 to 7 March. When first and last day are the same
        // it is written once.
        const QString last = dayText(period->end->addingSeconds(-1));
        if (!days.contains(last))
            days.append(last);
    }
    return days.isEmpty() ? barText("this period") : days.join(QChar(0x2013));
}

QList<ProviderAccount::Model> modelLines(const ProviderUsage &usage)
{
    QList<ProviderAccount::Model> out;
    for (const auto &use : usage.byModel.value_or(QList<ProviderUsage::ModelUse>())) {
        // Requests and cost stay unset when not reported, so a view can tell "unknown" from zero.
        ProviderAccount::Model model{use.model, std::nullopt, std::nullopt};
        if (use.requests)
            model.requests = requestsText(*use.requests);
        if (use.cost)
            model.amount = moneyText(*use.cost, usage.currency);
        out.append(model);
    }
    return out;
}

QString asOfText(const std::optional<Date> &date, Date now)
{
    if (!date)
        return barText("time not reported");
    // Both dates are compared in UTC, so "today" here means the UTC day.
    const QDateTime when = utc(*date);
    const QLocale locale;
    const QString time = locale.toString(when.time(), QLocale::ShortFormat);
    if (when.date() == utc(now).date())
        return barText("as of ") + time;
    return barText("as of ") + locale.dayName(when.date().dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

ProviderAccount makeProviderAccount(const QString &heading, const ProviderUsage &usage, QList<ProviderAccount::Key> keys,
                                    const std::optional<QString> &asOf, Date now)
{
    ProviderAccount account;
    account.heading = heading;
    account.keys = std::move(keys);
    // Set before the early return below, so an account without an allocation still shows its
    // heading, keys and age. Only the first letter is raised: "as of 14:05" becomes "As of 14:05".
    if (asOf && !asOf->isEmpty())
        account.asOf = asOf->left(1).toUpper() + asOf->mid(1);
    if (!usage.allocation)
        return account;
    const auto &allocation = *usage.allocation;
    account.title = allocation.plan.value_or(barText("Custom Provider"));
    account.percent = percentText(allocation.usedPercent);
    account.usedPercent = clampedPercent(allocation.usedPercent);
    QStringList detail;
    if (allocation.requests)
        detail.append(requestsText(*allocation.requests));
    // A reset that has already passed is left out, as an old reading may still carry one.
    if (allocation.resetsAt && *allocation.resetsAt > now)
        detail.append(barText("resets ") + dayText(*allocation.resetsAt));
    if (!detail.isEmpty())
        account.detail = detail.join(QStringLiteral(" · "));
    return account;
}

ProviderBar makeProviderBar(const ProviderReadings &group, const std::optional<QSet<QUuid>> &stale, Date now)
{
    const QList<ReadingEntry> entries = ordered(group);
    ProviderBar bar;
    if (entries.isEmpty())
        return bar;
    // This one reading gives the bar its title, allocation, limit, period and currency; the sums
    // further down draw on every key.
    const ProviderReading latest = latestReading(freshOrAll(entries, stale));
    const ProviderUsage &usage = latest.usage;

    // Two servers with the same key each report that key's whole spending. If they say 5 and later
    // 6, and another key says 3, the total is 6 + 3 = 9, not 14.
    QMap<QString, QList<ReadingEntry>> byKey;
    for (const auto &entry : entries)
        byKey[entry.second.keyGroup()].append(entry);
    QList<KeyUse> keyUses;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        const ProviderReading reading = latestReading(freshOrAll(it.value(), stale));
        keyUses.append(KeyUse{it.key(), reading.keyHint, reading.usage});
    }

    bar.title = latest.name.value_or(barText("Custom Provider"));
    // An allocation comes first, since it is the account's own figure. Without one, a single key
    // is shown against its limit if it has one, and several keys as a sum without a bar length.
    if (usage.allocation) {
        bar.label = barText("month ") + percentText(usage.allocation->usedPercent);
        bar.usedPercent = clampedPercent(usage.allocation->usedPercent);
    } else if (keyUses.size() < 2) {
        // The check for a limit above zero also guards the division below: 5 spent of 20 fills 25
        // percent.
        if (usage.limit && *usage.limit > 0) {
            bar.label = moneyText(usage.spent, usage.currency) + barText(" of ") + moneyText(*usage.limit, usage.currency);
            if (usage.period && usage.period->end)
                bar.label += barText(" · resets ") + dayText(*usage.period->end);
            bar.usedPercent = clampedPercent(usage.spent / *usage.limit * 100);
        } else {
            bar.label = moneyText(usage.spent, usage.currency) + QStringLiteral(" · ") + periodWords(usage);
        }
    } else {
        double sum = 0;
        for (const auto &use : std::as_const(keyUses))
            sum += use.usage.spent;
        bar.label = moneyText(sum, usage.currency) + QStringLiteral(" · ") + periodWords(usage);
    }

    // With neither an allocation nor an account there is no block to open, so `account` stays
    // unset.
    if (!usage.allocation && !usage.account)
        return bar;
    QList<ProviderAccount::Key> keys;
    for (const auto &use : std::as_const(keyUses)) {
        const QString who = use.keyHint ? barText("Key ••••") + *use.keyHint : barText("This key");
        keys.append(ProviderAccount::Key{use.group, who + QStringLiteral(": ") + moneyText(use.usage.spent, use.usage.currency),
                                         modelLines(use.usage)});
    }
    // One fresh server is enough to hide the age; it appears only when the whole group is stale.
    const bool anyFresh = std::any_of(entries.cbegin(), entries.cend(),
                                      [&](const ReadingEntry &entry) { return isFresh(entry.first, stale); });
    const std::optional<QString> asOf = anyFresh ? std::nullopt : std::optional<QString>(asOfText(latest.readAt, now));
    const QString heading = usage.account && usage.account->name ? *usage.account->name : bar.title;
    bar.account = makeProviderAccount(heading, usage, keys, asOf, now);
    return bar;
}

QList<ProviderBar> makeProviderBars(const ProviderReadings &readings, const std::optional<QSet<QUuid>> &stale, Date now)
{
    // A sorted map, so bars are made in group order, not in the hash's order, which can differ
    // between runs.
    QMap<QString, ProviderReadings> groups;
    for (auto it = readings.cbegin(); it != readings.cend(); ++it)
        groups[it.value().accountGroup()].insert(it.key(), it.value());

    QList<ProviderBar> bars;
    QList<ProviderReading> samples;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        ProviderBar bar = makeProviderBar(it.value(), stale, now);
        bar.id = it.key();
        bars.append(bar);
        // `samples[i]` belongs to `bars[i]`, so neither list may be reordered until the passes
        // below are done.
        samples.append(ordered(it.value()).first().second);
    }

    // Equal titles are told apart by the account's name or host first, then by the key hint.
    using Suffix = std::optional<QString> (*)(const ProviderReading &);
    // Lambdas that capture nothing convert to plain function pointers, which lets both passes sit
    // in one array.
    const Suffix passes[] = {
        [](const ProviderReading &sample) -> std::optional<QString> { return accountName(sample).value_or(sample.host); },
        [](const ProviderReading &sample) -> std::optional<QString> {
            if (!sample.keyHint)
                return std::nullopt;
            return QStringLiteral("••••") + *sample.keyHint;
        },
    };
    for (const Suffix suffix : passes) {
        // Regrouped in each pass, so the second sees the titles the first has lengthened. Three
        // bars "Acme" on hosts A, A and B become "Acme · A" twice and "Acme · B"; only the first
        // two then get key hints.
        QMap<QString, QList<qsizetype>> byTitle;
        for (qsizetype i = 0; i < bars.size(); ++i)
            byTitle[bars[i].title].append(i);
        for (const auto &members : std::as_const(byTitle)) {
            std::set<std::optional<QString>> distinct;
            for (const qsizetype i : members)
                distinct.insert(suffix(samples[i]));
            // A suffix shared by all members would lengthen the titles without telling them apart.
            // A missing suffix counts as a value of its own here, so a bar with a hint and one
            // without still differ.
            if (distinct.size() < 2)
                continue;
            for (const qsizetype i : members) {
                const auto added = suffix(samples[i]);
                if (!added)
                    continue;
                bars[i].title += QStringLiteral(" · ") + *added;
                // The block's heading was copied from the title before the suffix was added, so it
                // is brought in line, unless the account's own name serves as the heading.
                if (!accountName(samples[i]) && bars[i].account)
                    bars[i].account->heading = bars[i].title;
            }
        }
    }
    // Stable, so bars whose titles are still equal keep their group order.
    std::stable_sort(bars.begin(), bars.end(), [](const ProviderBar &a, const ProviderBar &b) { return a.title < b.title; });
    return bars;
}
