#include "UsageSample.h"

#include "usage/PriceList.h"
#include "usage/UsagePeriod.h"

#include <QTimeZone>

UsageSnapshot usageSample(const QList<Server> &servers, Date now)
{
    UsageSnapshot s;
    for (const Server &server : servers)
        if (!s.names.contains(server.id))
            s.names.insert(server.id, server.name);
    const QUuid first = servers.value(0).id;
    const QUuid second = servers.value(1, servers.value(0)).id;
    QList<std::pair<QUuid, QList<UsageRow>>> rows{{first, {}}, {second, {}}};
    const auto day = [&](int back) { return dayString(now.addingSeconds(-86400.0 * back), QTimeZone::systemTimeZone()); };
    const auto add = [&](int server, const char *chat, const char *title, int back, const char *agent, const char *model,
                         const char *billing, qint64 in, qint64 out) {
        UsageRow r;
        r.sessionId = QString::fromLatin1(chat);
        r.title = QString::fromLatin1(title);
        r.day = day(back);
        r.agent = QString::fromLatin1(agent);
        r.model = QString::fromLatin1(model);
        r.billing = QString::fromLatin1(billing);
        r.inputTokens = in;
        r.cacheReadTokens = in * 3;
        r.outputTokens = out;
        rows[server].second << r;
    };
    add(0, "chat-sample", "Fix the login redirect", 0, "claude", "claude-sonnet-4-5", "plan:claude", 420'000, 38'000);
    add(0, "chat-sample", "Fix the login redirect", 1, "claude", "claude-sonnet-4-5", "plan:claude", 910'000, 71'000);
    add(0, "c2", "Nightly tests", 3, "claude", "claude-opus-4-1", "plan:claude", 260'000, 22'000);
    add(1, "c3", "Migrate the billing tables", 2, "claude", "claude-sonnet-4-5", "key:sk-ant-…f3a9", 310'000, 29'000);
    add(1, "c4", "Review the deploy script", 4, "codex", "gpt-5", "plan:chatgpt", 540'000, 44'000);
    add(1, "c4", "Review the deploy script", 5, "codex", "gpt-5", "key:sk-…91c2", 180'000, 12'000);
    add(0, "c5", "Tidy the README", 6, "opencode", "mystery-model", {}, 50'000, 4'000);
    s.report = UsageReport::build(rows, PriceList::builtIn());

    PlanUsage claude;
    claude.id = QStringLiteral("claude");
    claude.name = QStringLiteral("Claude Max");
    claude.accountKey = QStringLiteral("ann@example.com");
    claude.servers = {first, second};
    claude.seenAt = now.addingSeconds(-1800);
    PlanLimit limit;
    limit.primary = PlanLimit::Window{42.5, 300, now.unixSeconds() + 7200};
    limit.secondary = PlanLimit::Window{76, 10080, now.unixSeconds() + 3 * 86400};
    PlanLimit opus;
    opus.name = QStringLiteral("Opus");
    opus.secondary = PlanLimit::Window{93, 10080, now.unixSeconds() + 3 * 86400};
    claude.limits = {limit, opus};
    PlanUsage chatgpt;
    chatgpt.id = QStringLiteral("chatgpt");
    chatgpt.name = QStringLiteral("ChatGPT Plus");
    chatgpt.accountKey = QStringLiteral("server:") + second.toString(QUuid::WithoutBraces).toUpper();
    chatgpt.serverID = second;
    chatgpt.servers = {second};
    s.plans = {claude, chatgpt};
    s.watched = {{QStringLiteral("claude"), claude.watchKey()}};
    s.quiet = {{QStringLiteral("chatgpt"), {first}}};

    ProviderAccount account;
    account.heading = QStringLiteral("Acme Router");
    account.title = QStringLiteral("Monthly budget");
    account.percent = QStringLiteral("38%");
    account.usedPercent = 38;
    account.detail = QStringLiteral("$19.00 of $50.00 this month");
    account.asOf = QStringLiteral("as of 11:40");
    account.keys = {ProviderAccount::Key{
        QStringLiteral("k"),
        QStringLiteral("Key …7d21: $19.00"),
        {ProviderAccount::Model{QStringLiteral("deepseek-v3"), QStringLiteral("212 requests"), QStringLiteral("$11.40")}}}};
    s.providerBars = {ProviderBar{QStringLiteral("Acme Router"), QStringLiteral("38%"), 38, account, QStringLiteral("acme")}};
    s.kept = {{second, now.addingSeconds(-5400)}};
    s.priceSource = PriceList::builtIn() ? PriceList::builtIn()->source : std::nullopt;
    return s;
}
