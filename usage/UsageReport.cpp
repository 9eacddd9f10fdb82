/*
 * Prices usage rows and groups them into the lines, totals and texts that present them. Each row
 * becomes an entry, and price() fills its cost, plan value or provider value according to the
 * row's billing. The line methods differ in how they name an entry's line; they share one grouping
 * routine that adds up the entries and sorts the result. A missing price stays a missing value in
 * the entry, so totals count it as nothing while lines and unpricedModels() still show the gap.
 */
#include "usage/UsageReport.h"

#include <QLocale>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace {
const QLatin1String planPrefix("plan:");
const QLatin1String providerPrefix("provider:");

bool onPlan(const UsageRow &row)
{
    return row.billing.startsWith(planPrefix);
}
bool onProvider(const UsageRow &row)
{
    return row.billing.startsWith(providerPrefix);
}

// What the row's tokens cost at the catalogue's API prices; none when the model has no full price.
std::optional<double> apiValue(const UsageRow &row, const PriceList &prices)
{
    // Zero, a negative number and NaN all fail this test, so the division at the end has a
    // positive divisor.
    if (!(prices.perTokens > 0))
        return std::nullopt;
    const auto price = prices.price(row.model);
    // Input and output prices are both required, even for a row without output tokens. The cache
    // prices may be missing and fall back to the input price.
    if (!price || !price->input || !price->output)
        return std::nullopt;
    const double input = *price->input;
    const double cacheRead = price->cacheRead.value_or(input);
    // Claude's cache writes are billed at twice the input price, whatever a catalogue says.
    const double cacheWrite = row.agent == QLatin1String("claude") ? 2 * input : price->cacheWrite.value_or(input);
    const double sum = input * double(row.inputTokens) + cacheRead * double(row.cacheReadTokens)
        + cacheWrite * double(row.cacheWriteTokens) + *price->output * double(row.outputTokens);
    // With perTokens 1000000, input 3 and output 15, a row of 200000 input and 100000 output
    // tokens sums to 600000 + 1500000 = 2100000, which makes 2.1.
    return sum / prices.perTokens;
}

QString planName(const QString &billing)
{
    if (billing == QLatin1String("plan:chatgpt"))
        return QStringLiteral("ChatGPT plan");
    if (billing == QLatin1String("plan:claude"))
        return QStringLiteral("Claude plan");
    // Other plans share this one name, so covers(), which sums by name, merges them into a single
    // cover.
    return QStringLiteral("Your plan");
}

QString providerName(const QString &billing)
{
    return QStringLiteral("Custom Provider \u00B7 ") + billing.mid(providerPrefix.size());
}

QString agentName(const QString &agent)
{
    if (agent == QLatin1String("claude"))
        return QStringLiteral("Claude");
    if (agent == QLatin1String("codex"))
        return QStringLiteral("Codex");
    if (agent == QLatin1String("opencode"))
        return QStringLiteral("OpenCode");
    // Each word's first letter upper-cased, the others lower-cased.
    QString out = agent.toLower();
    bool wordStart = true;
    // Digits count as part of a word and separators are kept: "my-agent2x" becomes "My-Agent2x".
    for (QChar &c : out) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        wordStart = !c.isLetterOrNumber();
    }
    return out;
}

// Serves planCovers and providerCovers alike; `plans` selects the value, the billing test and the
// naming together, and these three must stay matched.
QList<UsageReport::PlanCover> covers(const QList<UsageReport::Entry> &entries, bool plans)
{
    QMap<QString, double> sums;
    for (const auto &entry : entries) {
        const auto &value = plans ? entry.planValue : entry.providerValue;
        if (!value || !(plans ? onPlan(entry.row) : onProvider(entry.row)))
            continue;
        sums[plans ? planName(entry.row.billing) : providerName(entry.row.billing)] += *value;
    }
    QList<UsageReport::PlanCover> out;
    // A name whose values add up to zero gets no cover.
    for (auto it = sums.begin(); it != sums.end(); ++it)
        if (it.value() > 0)
            out.append({it.key(), it.value()});
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return a.value != b.value ? a.value > b.value : a.name < b.name; });
    return out;
}

// What a grouping decides about an entry: the id picks the line, while title and detail count only
// from the first entry that opens it.
struct LineStart {
    QString id;
    QString title;
    std::optional<QString> detail;
};

// Makes one pass over the entries, opening a line at the first sight of an id and adding to it
// afterwards, then sorts. Two entries with the same id and costs 1.5 and none give one line with
// cost 1.5 that is marked unpriced.
QList<UsageReport::Line> group(const QList<UsageReport::Entry> &entries,
                               const std::function<LineStart(const UsageReport::Entry &)> &start,
                               const UsageReport::LineOrder &order)
{
    QList<UsageReport::Line> lines;
    // Holds positions rather than pointers, because appending to `lines` may move its elements.
    QHash<QString, qsizetype> index;
    for (const auto &entry : entries) {
        LineStart s = start(entry);
        auto found = index.constFind(s.id);
        if (found == index.constEnd()) {
            UsageReport::Line line;
            line.id = s.id;
            line.title = std::move(s.title);
            line.detail = std::move(s.detail);
            // The index entry is made before the append, while lines.size() is still the position
            // the new line will get and `line` has not been moved from.
            found = index.insert(line.id, lines.size());
            lines.append(std::move(line));
        }
        // Taken after the append, so the reference stays valid for the additions below.
        UsageReport::Line &line = lines[*found];
        if (entry.cost)
            line.cost += *entry.cost;
        else
            line.unpriced = true;
        // A plan row's cost is 0 once a catalogue is there, which would look priced; whether its
        // model had a price shows in planValue alone. Provider rows work the same way.
        if (onPlan(entry.row)) {
            line.onPlan = true;
            if (entry.planValue)
                line.planValue += *entry.planValue;
            else
                line.unpriced = true;
        }
        if (onProvider(entry.row)) {
            line.onProvider = true;
            if (entry.providerValue)
                line.providerValue += *entry.providerValue;
            else
                line.unpriced = true;
        }
        line.tokensIn += entry.row.inputTokens + entry.row.cacheReadTokens + entry.row.cacheWriteTokens;
        line.tokensOut += entry.row.outputTokens;
    }
    // Lines that compare equal keep the order in which their ids first appeared. An empty `order`
    // selects the default one.
    std::stable_sort(lines.begin(), lines.end(), order ? order : UsageReport::LineOrder(UsageReport::Line::defaultOrder));
    return lines;
}

// The server part of line ids; serverLines and chatLines parse it back into a QUuid.
QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

// The first rule that fits decides: the plan, then the agent, then the model. A "claude" agent
// running some other service's model therefore still counts for "claude" unless a plan says
// otherwise.
QString usageRowService(const UsageRow &row)
{
    if (onPlan(row))
        return row.billing.mid(planPrefix.size());
    if (row.agent == QLatin1String("claude"))
        return QStringLiteral("claude");
    if (row.agent == QLatin1String("codex"))
        return QStringLiteral("chatgpt");
    const QStringList pieces = row.model.toLower().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The last piece drops a provider path: "vendor/o3-mini" is judged as "o3-mini", which the
    // pattern below recognises. An empty model ends as "other".
    const QString model = pieces.isEmpty() ? QString() : pieces.last();
    static const QRegularExpression reasoning(QStringLiteral("^o[0-9]"));
    if (model.startsWith(QLatin1String("claude")))
        return QStringLiteral("claude");
    if (model.startsWith(QLatin1String("gpt")) || model.startsWith(QLatin1String("codex")) || reasoning.match(model).hasMatch())
        return QStringLiteral("chatgpt");
    return QStringLiteral("other");
}

bool UsageReport::Line::defaultOrder(const Line &a, const Line &b)
{
    const double va = a.cost + a.planValue + a.providerValue;
    const double vb = b.cost + b.planValue + b.providerValue;
    // Tokens decide only between exactly equal sums. A line covered by a plan ranks by its value
    // at API prices, not by its cost of 0.
    if (va != vb)
        return va > vb;
    return a.tokensIn > b.tokensIn;
}

// Entries start without any value and price() fills them, so building and later repricing follow
// the same rules.
UsageReport UsageReport::build(const QList<std::pair<QUuid, QList<UsageRow>>> &rows, const std::optional<PriceList> &prices)
{
    UsageReport report;
    for (const auto &[serverID, serverRows] : rows)
        for (const UsageRow &row : serverRows)
            report.entries.append(Entry{serverID, row, std::nullopt, std::nullopt, std::nullopt});
    report.price(prices);
    return report;
}

void UsageReport::price(const std::optional<PriceList> &prices)
{
    for (Entry &entry : entries) {
        // Cleared first, so that no figure from an earlier catalogue survives when the new one
        // lacks the model or there is none.
        entry.cost = entry.planValue = entry.providerValue = std::nullopt;
        if (!prices)
            continue;
        const auto value = apiValue(entry.row, *prices);
        if (onPlan(entry.row)) {
            // Set even when the model has no price; the gap then shows as a missing planValue.
            // Without a catalogue the cost of a plan row stays none too.
            entry.cost = 0.0;
            entry.planValue = value;
        } else if (onProvider(entry.row)) {
            entry.cost = 0.0;
            entry.providerValue = value;
        } else {
            entry.cost = value;
        }
    }
}

// Unpriced entries add nothing, so the sum is a lower figure than the real estimate whenever
// unpricedModels() names a model billed by key with tokens used.
double UsageReport::totalCost() const
{
    double sum = 0;
    for (const Entry &entry : entries)
        sum += entry.cost.value_or(0);
    return sum;
}

qint64 UsageReport::tokensIn() const
{
    qint64 sum = 0;
    for (const Entry &entry : entries)
        sum += entry.row.inputTokens + entry.row.cacheReadTokens + entry.row.cacheWriteTokens;
    return sum;
}

qint64 UsageReport::tokensOut() const
{
    qint64 sum = 0;
    for (const Entry &entry : entries)
        sum += entry.row.outputTokens;
    return sum;
}

double UsageReport::planValueTotal() const
{
    double sum = 0;
    for (const Entry &entry : entries)
        sum += entry.planValue.value_or(0);
    return sum;
}

double UsageReport::providerValueTotal() const
{
    double sum = 0;
    for (const Entry &entry : entries)
        sum += entry.providerValue.value_or(0);
    return sum;
}

// Uses the figures in the rows themselves, so a change of catalogue does not move this sum.
double UsageReport::agentsOwnCost() const
{
    double sum = 0;
    for (const Entry &entry : entries)
        if (!onPlan(entry.row) && !onProvider(entry.row))
            sum += entry.row.reportedCost.value_or(0);
    return sum;
}

QList<UsageReport::PlanCover> UsageReport::planCovers() const
{
    return covers(entries, true);
}

QList<UsageReport::PlanCover> UsageReport::providerCovers() const
{
    return covers(entries, false);
}

QStringList UsageReport::unpricedModels() const
{
    QStringList models;
    for (const Entry &entry : entries) {
        // The first test covers rows billed by key and the case of no catalogue; the other two
        // cover rows whose cost is 0 although their model has no price.
        const bool lacking = !entry.cost || (onPlan(entry.row) && !entry.planValue)
            || (onProvider(entry.row) && !entry.providerValue);
        if (lacking && !models.contains(entry.row.model))
            models.append(entry.row.model);
    }
    std::sort(models.begin(), models.end());
    return models;
}

QList<UsageReport::Entry> UsageReport::entriesOf(const QString &service) const
{
    QList<Entry> out;
    for (const Entry &entry : entries)
        if (usageRowService(entry.row) == service)
            out.append(entry);
    return out;
}

QList<UsageReport::Line> UsageReport::serverLines(const QHash<QUuid, QString> &serverNames) const
{
    QList<Line> lines = group(entries,
                              [&](const Entry &e) {
                                  const auto name = serverNames.constFind(e.serverID);
                                  return LineStart{uuidText(e.serverID),
                                                   name != serverNames.constEnd() ? *name : QStringLiteral("Removed server"),
                                                   std::nullopt};
                              },
                              {});
    for (Line &line : lines)
        line.serverID = QUuid::fromString(line.id);
    return lines;
}

QList<UsageReport::Line> UsageReport::chatLines(const QHash<QUuid, QString> &serverNames) const
{
    QList<Line> lines = group(entries,
                              [&](const Entry &e) {
                                  const auto name = serverNames.constFind(e.serverID);
                                  // The server is part of the id, so equal session ids on two
                                  // servers stay two chats.
                                  return LineStart{uuidText(e.serverID) + QLatin1Char('/') + e.row.sessionId,
                                                   e.row.title && !e.row.title->isEmpty() ? *e.row.title
                                                                                          : QStringLiteral("New chat"),
                                                   name != serverNames.constEnd() ? std::optional<QString>(*name) : std::nullopt};
                              },
                              {});
    for (Line &line : lines) {
        // UUID text holds no slash, so the first one is the separator and a session id with
        // slashes of its own stays whole.
        const qsizetype slash = line.id.indexOf(QLatin1Char('/'));
        const QStringList pieces = slash < 0 ? QStringList{line.id} : QStringList{line.id.left(slash), line.id.mid(slash + 1)};
        QStringList kept;
        for (const QString &piece : pieces)
            if (!piece.isEmpty())
                kept.append(piece);
        if (!kept.isEmpty())
            line.serverID = QUuid::fromString(kept[0]);
        // An empty session id leaves one piece, and the line then has a server but no session.
        if (kept.size() == 2)
            line.sessionID = kept[1];
    }
    return lines;
}

// Without an `order` the days come sorted by cost, not by date.
QList<UsageReport::Line> UsageReport::dayLines(const LineOrder &order) const
{
    return group(
        entries,
        [](const Entry &e) {
            return LineStart{e.row.day, e.row.day, std::nullopt};
        },
        order);
}

QList<UsageReport::Line> UsageReport::keyLines(const std::function<std::optional<QString>(const QString &)> &keyLabel,
                                               const LineOrder &order) const
{
    return group(
        entries,
        [&](const Entry &e) {
            const QString &billing = e.row.billing;
            // Checked first, so rows without billing gather under an id of their own instead of
            // being offered to keyLabel.
            if (billing.isEmpty())
                return LineStart{QStringLiteral("unknown"), QStringLiteral("Unknown key"), std::nullopt};
            if (onPlan(e.row))
                return LineStart{billing, planName(billing), QStringLiteral("Covered by your plan")};
            if (onProvider(e.row))
                return LineStart{billing, providerName(billing), std::nullopt};
            const auto label = keyLabel ? keyLabel(billing) : std::nullopt;
            // The billing text becomes the detail, which tells apart several keys that all lack a
            // label.
            return LineStart{billing, label.value_or(QStringLiteral("A key not on this device")), billing};
        },
        order);
}

// Rows of one model from different agents share a line; its detail names the agent of the first
// such row.
QList<UsageReport::Line> UsageReport::modelLines(const LineOrder &order) const
{
    return group(
        entries,
        [](const Entry &e) {
            return LineStart{e.row.model, e.row.model.isEmpty() ? QStringLiteral("Unknown model") : e.row.model,
                             agentName(e.row.agent)};
        },
        order);
}

QString costEstimateText(double dollars)
{
    // Anything below a cent ends here, zero and negative numbers included; exactly 0.01 reads "≈
    // $0.01" in a locale with a decimal point.
    if (dollars < 0.01)
        return QStringLiteral("< $0.01");
    return QStringLiteral("\u2248 $") + QLocale().toString(dollars, 'f', 2);
}

QString costText(double dollars)
{
    if (dollars == 0)
        return QStringLiteral("$0.00");
    return costEstimateText(dollars);
}
