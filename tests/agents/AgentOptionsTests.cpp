// The agent options section: which options show as pickers, how current values seed the caller's
// dictionary without overwriting it, and that a failed or empty load shows nothing.

#include "agents/AgentOptionsSection.h"
#include "core/Errors.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

ConfigOption option(const QString &id, std::optional<QString> category, std::optional<JSONValue> current,
                    QList<ConfigOption::Choice> choices = {})
{
    ConfigOption o;
    o.id = id;
    o.category = std::move(category);
    o.currentValue = std::move(current);
    o.options = std::move(choices);
    return o;
}

TEST(AgentOptions, CurrentValuesAsText)
{
    struct Case {
        std::optional<JSONValue> value;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {JSONValue(QStringLiteral("opus")), QStringLiteral("opus")},
        {JSONValue(1.0), QStringLiteral("1.0")},
        {JSONValue(0.25), QStringLiteral("0.25")},
        {JSONValue(true), QStringLiteral("on")},
        {JSONValue(false), QStringLiteral("off")},
        {JSONValue(nullptr), std::nullopt},
        {JSONValue(JSONValue::Array{}), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgentOptionsSection::valueText(c.value), c.text);
}

TEST(AgentOptions, PickersShowModelAndEffortAndSeedOnlyWhatIsMissing)
{
    int fetched = 0;
    const QList<ConfigOption> listed = {
        option(QStringLiteral("model"), QStringLiteral("model"), JSONValue(QStringLiteral("sonnet")),
               {{QStringLiteral("sonnet"), QStringLiteral("Sonnet")}, {QStringLiteral("opus"), QStringLiteral("Opus")}}),
        option(QStringLiteral("effort"), QStringLiteral("thought_level"), JSONValue(true)),
        option(QStringLiteral("mode"), QStringLiteral("mode"), JSONValue(QStringLiteral("ask"))),
        option(QStringLiteral("bare"), std::nullopt, JSONValue(QStringLiteral("x"))),
    };
    AgentOptionsSection section(QStringLiteral("claude"), {{QStringLiteral("model"), QStringLiteral("opus")}},
                                [&](QString) -> QCoro::Task<QList<ConfigOption>> {
                                    ++fetched;
                                    co_return listed;
                                });
    EXPECT_FALSE(section.loaded());
    testing_support::wait(section.loadNow());
    EXPECT_TRUE(section.loaded());
    EXPECT_EQ(fetched, 1);
    const QVariantList pickers = section.pickers();
    ASSERT_EQ(pickers.size(), 2);
    EXPECT_EQ(pickers.at(0).toMap().value("label").toString(), QStringLiteral("Model"));
    EXPECT_EQ(pickers.at(0).toMap().value("current").toString(), QStringLiteral("opus")); // kept, not seeded over
    EXPECT_EQ(pickers.at(0).toMap().value("choices").toList().size(), 2);
    EXPECT_EQ(pickers.at(1).toMap().value("label").toString(), QStringLiteral("Effort"));
    const QMap<QString, QString> expected{{QStringLiteral("model"), QStringLiteral("opus")},
                                          {QStringLiteral("effort"), QStringLiteral("on")}};
    EXPECT_EQ(section.config(), expected);

    section.pick(QStringLiteral("model"), QStringLiteral("sonnet"));
    EXPECT_EQ(section.config().value(QStringLiteral("model")), QStringLiteral("sonnet"));
}

TEST(AgentOptions, NoAgentOrAFailedLoadShowsNothing)
{
    bool asked = false;
    AgentOptionsSection none(QString(), {}, [&](QString) -> QCoro::Task<QList<ConfigOption>> {
        asked = true;
        co_return QList<ConfigOption>();
    });
    testing_support::wait(none.loadNow());
    EXPECT_TRUE(none.loaded());
    EXPECT_FALSE(asked);

    AgentOptionsSection failing(QStringLiteral("codex"), {{QStringLiteral("x"), QStringLiteral("y")}},
                                [](QString) -> QCoro::Task<QList<ConfigOption>> {
                                    throw CoreError::notConnected();
                                    co_return QList<ConfigOption>();
                                });
    testing_support::wait(failing.loadNow());
    EXPECT_TRUE(failing.loaded());
    EXPECT_TRUE(failing.pickers().isEmpty());
    EXPECT_EQ(failing.config().size(), 1);
}

} // namespace
