/*
 * Flattens a UsageSnapshot into nested maps and lists that are read by string key, so a key
 * renamed here breaks its reader without a compile error. usageScreen drives the work: it handles
 * the report first, then the notes, plans, provider accounts, day charts and groupings, and puts
 * each result under its own key. The helpers above it each shape one piece, such as a row, a bar
 * or a chart, and take their wording and number formats from UsageTexts. No state is kept between
 * calls.
 */
#include "usage/screens/UsageScreen.h"

#include "usage/screens/UsageTexts.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>

using namespace UsageTexts;

namespace {

// The translation context is "Usage", the same as in UsageTexts.cpp, so a text used in both places
// has one translation.
QString tr(const char *text)
{
    return QCoreApplication::translate("Usage", text);
}

// `text` arrives already translated; `symbol` is read as Latin-1, so it has to be a plain name.
QVariantMap note(const QString &text, const char *symbol)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("symbol"), QString::fromLatin1(symbol)}};
}

// Share and fill come from the same percentage and are limited separately: 130 gives a share of 1
// and "red", -5 gives 0 and "accent".
QVariantMap bar(double usedPercent)
{
    return {{QStringLiteral("share"), barShare(usedPercent)}, {QStringLiteral("fill"), barFill(usedPercent)}};
}

// Absent optional fields become empty strings, so a row has the same six keys whatever the line
// holds.
QVariantMap lineRow(const UsageReport::Line &line)
{
    return {{QStringLiteral("title"), line.title},
            {QStringLiteral("detail"), line.detail.value_or(QString())},
            {QStringLiteral("amount"), amountText(line)},
            {QStringLiteral("details"), amountDetails(line)},
            {QStringLiteral("serverID"), line.serverID ? serverIDText(*line.serverID) : QString()},
            {QStringLiteral("sessionID"), line.sessionID.value_or(QString())}};
}

// No lines still give a group, with an empty row list. `opens` is passed through as given; it
// belongs to the whole group, not to a row.
QVariantMap group(const QString &header, const QList<UsageReport::Line> &lines, bool opens)
{
    QVariantList rows;
    for (const auto &line : lines)
        rows << lineRow(line);
    return {{QStringLiteral("header"), header}, {QStringLiteral("opens"), opens}, {QStringLiteral("rows"), rows}};
}

// Dollar amounts become shares of the axis height here, while positions are shares already. With a
// top of 10, an estimate of 4 and a plan value of 2 become 0.4 and 0.2. dayChart leaves `top` at 1
// when no day has an amount, so such a chart divides by 1.
QVariantMap chartMap(const DayChart &chart)
{
    QVariantList bars, values, days;
    for (const auto &b : chart.bars)
        bars << QVariantMap{{QStringLiteral("start"), b.start},
                            {QStringLiteral("end"), b.end},
                            {QStringLiteral("estimate"), b.estimate / chart.top},
                            {QStringLiteral("plan"), b.plan / chart.top}};
    for (const auto &m : chart.valueMarks)
        values << QVariantMap{{QStringLiteral("position"), m.position}, {QStringLiteral("label"), m.label}};
    for (const auto &m : chart.dayMarks)
        days << QVariantMap{{QStringLiteral("position"), m.position}, {QStringLiteral("label"), m.label}};
    // A missing barWidth is sent as 0, so the reader has to take 0 as "not set" and not as a
    // width.
    return {{QStringLiteral("series"), chart.series},
            {QStringLiteral("legend"), chart.legend},
            {QStringLiteral("bars"), bars},
            {QStringLiteral("barWidth"), chart.barWidth.value_or(0)},
            {QStringLiteral("valueMarks"), values},
            {QStringLiteral("dayMarks"), days},
            {QStringLiteral("emptyText"), chart.emptyText}};
}

// The map has one of two shapes. With title, percent and usedPercent all present, it carries those
// texts, a bar and the captions. If one of the three is missing, none of them is sent, and asOf
// gets a key of its own instead of joining the captions. The heading and the keys are in both
// shapes.
QVariantMap providerAccount(const ProviderAccount &account)
{
    QVariantMap out{{QStringLiteral("heading"), account.heading}};
    if (account.title && account.percent && account.usedPercent) {
        out.insert(QStringLiteral("title"), *account.title);
        out.insert(QStringLiteral("percent"), *account.percent);
        out.insert(QStringLiteral("bar"), bar(*account.usedPercent));
        // The detail goes before the time; with neither, the captions are sent as an empty list.
        QStringList captions;
        if (account.detail)
            captions << *account.detail;
        if (account.asOf)
            captions << *account.asOf;
        out.insert(QStringLiteral("captions"), captions);
    } else if (account.asOf) {
        out.insert(QStringLiteral("asOf"), *account.asOf);
    }
    QVariantList keys;
    for (const auto &key : account.keys) {
        QVariantList models;
        for (const auto &model : key.models)
            models << QVariantMap{{QStringLiteral("name"), model.name},
                                  {QStringLiteral("requests"), model.requests.value_or(QString())},
                                  {QStringLiteral("amount"), model.amount.value_or(QString())}};
        keys << QVariantMap{{QStringLiteral("line"), key.line}, {QStringLiteral("models"), models}};
    }
    out.insert(QStringLiteral("keys"), keys);
    return out;
}

// The host of a web address, else the words as they stand.
QString sourceName(const QString &source)
{
    // QUrl also takes plain words as valid, reading them as a relative path with no host, so the
    // host test is what tells a web address from words.
    const QUrl url(source);
    return url.isValid() && !url.host().isEmpty() ? url.host() : source;
}

} // namespace

// Gives up to two lines, the primary window before the secondary; a window the limit lacks is
// skipped, not shown as empty. A model's name goes in front of each label, so two limits of one
// account can be told apart.
QVariantList planLimitLines(const PlanLimit &limit, const std::optional<QString> &model, Date now)
{
    QVariantList lines;
    const QString prefix = model ? *model + QStringLiteral(" \u00B7 ") : QString();
    const auto add = [&](const std::optional<PlanLimit::Window> &window, const QString &fallback) {
        if (!window)
            return;
        // The map starts with the bar's share and fill, and the label joins them, so one map is a
        // whole line.
        QVariantMap line = bar(window->usedPercent);
        line.insert(QStringLiteral("label"), prefix + planWindowLine(*window, fallback, now));
        lines << line;
    };
    // These texts are only fallbacks: planWindowLine hands them on together with the window's own
    // length in minutes.
    add(limit.primary, tr("5-hour"));
    add(limit.secondary, tr("Week"));
    return lines;
}

// An id other than the two known ones keeps the plan's own name as its badge, where serviceName
// would say "Other".
QVariantMap planAccountRow(const PlanUsage &plan, const QHash<QUuid, QString> &names, bool watched, Date now)
{
    QString badge = plan.name;
    if (plan.id == QStringLiteral("chatgpt"))
        badge = QStringLiteral("ChatGPT");
    else if (plan.id == QStringLiteral("claude"))
        badge = QStringLiteral("Claude");
    QVariantList limits;
    // The first limit gets no name, so its labels have no prefix; later ones pass their own. The
    // QVariant wrapper keeps each limit's lines together as one nested element: without it, <<
    // would append the lines one by one and the borders between limits would be lost.
    for (qsizetype i = 0; i < plan.limits.size(); ++i)
        limits << QVariant(planLimitLines(plan.limits[i], i == 0 ? std::nullopt : plan.limits[i].name, now));
    // The tip offers the state the row isn't in: a watched row offers the service's average, an
    // unwatched one offers this account. The placeholder has text only when there are no limits to
    // draw.
    return {{QStringLiteral("service"), plan.id},
            {QStringLiteral("watchKey"), plan.watchKey()},
            {QStringLiteral("watched"), watched},
            {QStringLiteral("tip"),
             watched ? tr("Show this service's average in the sidebar") : tr("Show this account in the sidebar")},
            {QStringLiteral("badge"), badge},
            {QStringLiteral("name"), plan.subtitle(names)},
            {QStringLiteral("seen"), seenText(plan, names, now)},
            {QStringLiteral("placeholder"), plan.limits.isEmpty() ? tr("Shown after the next chat on the plan") : QString()},
            {QStringLiteral("limits"), limits}};
}

// The headline, headlineNote, covers, tokens, running and unpriced keys exist only when there is a
// report, so a reader must cope without them while "counting" is true. The remaining keys are set
// on every call, if only to an empty list or text.
QVariantMap usageScreen(const UsageSnapshot &s, Date now)
{
    QVariantMap out;
    const auto &names = s.names;
    out.insert(QStringLiteral("counting"), !s.report.has_value());

    if (s.report) {
        const UsageReport &report = *s.report;
        // One entry billed to a plan is enough to set this.
        const bool onPlan = std::any_of(report.entries.begin(), report.entries.end(),
                                        [](const auto &e) { return e.row.billing.startsWith(QStringLiteral("plan:")); });
        out.insert(QStringLiteral("headline"), costText(report.totalCost()));
        // With plan usage and a total of exactly 0, the figure is what came on top of the plan,
        // hence "extra". Plan usage with $3 charged says "estimated", and so does a total of 0
        // without a plan.
        out.insert(QStringLiteral("headlineNote"), onPlan && report.totalCost() == 0 ? tr("extra") : tr("estimated"));
        QStringList covers;
        for (const auto &cover : report.planCovers())
            covers << tr("Covered by your ") + cover.name + QStringLiteral(": ") + costEstimateText(cover.value)
                    + tr(" at API prices");
        for (const auto &cover : report.providerCovers())
            covers << tr("Through ") + cover.name + QStringLiteral(": ") + costEstimateText(cover.value) + tr(" at API prices");
        out.insert(QStringLiteral("covers"), covers);
        out.insert(QStringLiteral("tokens"), tokensText(report.tokensIn(), report.tokensOut()));
        out.insert(QStringLiteral("running"), s.turnsRunning ? tr("Turns still running aren't counted yet.") : QString());
        // A turn whose agent named no model still counts: it shows as such, not as an empty name.
        QStringList unpriced = report.unpricedModels();
        // The loop edits this local list in place, so the report keeps its names. Trimming also
        // catches names made only of spaces.
        for (QString &model : unpriced)
            if (model.trimmed().isEmpty())
                model = tr("a model with no name");
        out.insert(QStringLiteral("unpriced"),
                   unpriced.isEmpty() ? QString()
                                      : tr("No price for ") + unpriced.join(QStringLiteral(", ")) + tr(": not in the total."));
    }

    // While `waking` is set the list stays empty, whatever the server lists hold. Otherwise the
    // order is fixed: outdated, not connected, kept, failed.
    QVariantList notes;
    if (!s.waking) {
        if (!s.outdated.isEmpty())
            notes << note(outdatedNoteText(serverNames(s.outdated, names)), "arrow.down.circle");
        if (!s.notConnected.isEmpty())
            notes << note(notConnectedNoteText(serverNames(s.notConnected, names)), "wifi.slash");
        if (!s.kept.isEmpty()) {
            // A QHash has no fixed order. Sorting the ids makes the names arrive the same way on
            // each redraw, which matters because the later sort by name leaves equal names in the
            // order they came.
            QList<QUuid> ids = s.kept.keys();
            std::sort(ids.begin(), ids.end());
            // The hash isn't empty here, so first() is valid. One note speaks for all kept servers
            // and therefore gives the oldest time: counts from 9:00 and 11:00 read as of 9:00.
            Date earliest = s.kept.value(ids.first());
            for (const QUuid &id : ids)
                earliest = std::min(earliest, s.kept.value(id));
            notes << note(keptNoteText(serverNames(ids, names), earliest, now), "clock.arrow.circlepath");
        }
        if (!s.failed.isEmpty())
            notes << note(failedNoteText(serverNames(s.failed, names)), "exclamationmark.triangle");
    }
    out.insert(QStringLiteral("notes"), notes);

    QVariantList plans;
    // The services come from both the plans and the quiet servers, so one with quiet servers alone
    // still gets an entry, with no rows and just its text.
    if (!s.plans.isEmpty() || !s.quiet.isEmpty())
        for (const QString &service : planGroupOrder(s.plans, s.quiet)) {
            QVariantList rows;
            // value() alone would return a default for a service that isn't in the map; asking
            // contains() first keeps "no entry" distinct from a stored one.
            const std::optional<QString> entry = s.watched.contains(service) ? std::optional(s.watched.value(service))
                                                                             : std::nullopt;
            for (const auto &plan : s.plans)
                if (plan.id == service)
                    rows << planAccountRow(plan, names, planIsWatched(plan, entry), now);
            const QList<QUuid> quiet = s.quiet.value(service);
            plans << QVariantMap{{QStringLiteral("rows"), rows},
                                 {QStringLiteral("quiet"), quiet.isEmpty() ? QString() : quietPlanText(quiet, service, names)}};
        }
    out.insert(QStringLiteral("plans"), plans);

    QVariantList providers;
    // Bars without an account add nothing.
    for (const auto &providerBar : s.providerBars)
        if (providerBar.account)
            providers << providerAccount(*providerBar.account);
    out.insert(QStringLiteral("providers"), providers);

    QVariantList days, groups;
    if (s.report && !s.report->entries.isEmpty()) {
        const UsageReport &report = *s.report;
        const auto byID = [](const UsageReport::Line &a, const UsageReport::Line &b) { return a.id < b.id; };
        // The range is taken from the whole report, not from each service, so the charts share one
        // extent and the same day sits at the same place in each.
        const auto range = dayLinesRange(report.dayLines(byID));
        for (const QString &service : {QStringLiteral("claude"), QStringLiteral("chatgpt"), QStringLiteral("other")}) {
            const QString header = serviceName(service) + tr(" by Day");
            // A report holding just one service's entries lets dayLines and daySummaryText, which
            // work on a whole report, serve a single service.
            UsageReport part;
            part.entries = report.entriesOf(service);
            if (!part.entries.isEmpty()) {
                days << QVariantMap{{QStringLiteral("header"), header},
                                    {QStringLiteral("chart"), chartMap(dayChart(part.dayLines(byID), range, now))},
                                    {QStringLiteral("summary"), daySummaryText(part)}};
                continue;
            }
            // A service without usage gets a line of text only if one of its plans has limits;
            // otherwise it is left out of the list.
            const bool hasLimits = std::any_of(s.plans.begin(), s.plans.end(), [&](const PlanUsage &plan) {
                return plan.id == service && !plan.limits.isEmpty();
            });
            if (hasLimits)
                days << QVariantMap{
                    {QStringLiteral("header"), header},
                    {QStringLiteral("none"), tr("No ") + serviceName(service) + tr(" usage counted in this period.")}};
        }
        // Calling an empty std::function throws, so an unset keyLabel is replaced by one that
        // finds no label for any key.
        const auto keyLabel = s.keyLabel ? s.keyLabel : [](const QString &) -> std::optional<QString> { return std::nullopt; };
        groups << group(tr("By Server"), report.serverLines(names), false) << group(tr("By Chat"), report.chatLines(names), true)
               << group(tr("By Key"), report.keyLines(keyLabel), false) << group(tr("By Model"), report.modelLines(), false);
    }
    out.insert(QStringLiteral("days"), days);
    out.insert(QStringLiteral("groups"), groups);
    // The text needs a report that loaded and has no entries; while there is no report it stays
    // empty and "counting" speaks instead.
    out.insert(QStringLiteral("empty"),
               s.report && s.report->entries.isEmpty() ? tr("No usage counted in this period.") : QString());

    // The leading space belongs to the source, so the footer has no stray gap before its full stop
    // when the source is unknown.
    const QString source = s.priceSource ? QStringLiteral(" (") + sourceName(*s.priceSource) + QLatin1Char(')') : QString();
    out.insert(QStringLiteral("footer"),
               tr("Estimated from each provider's published prices") + source
                   + tr(". Not a bill: discounts, credits, taxes and long-context pricing can differ. Usage history "
                        "starts with Vantle daemon 0.5.0."));
    return out;
}
