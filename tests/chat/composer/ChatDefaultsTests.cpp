// A server's last new-chat choices: numbers come back in the daemon's own form.

#include "ComposerFakes.h"
#include "chat/session/ChatDefaults.h"
#include "chat/session/DraftSetup.h"

#include <gtest/gtest.h>

using namespace composer_test;

namespace {

TEST(ChatDefaults, SavedNumbersNameTheSameChoice)
{
    const struct {
        QString saved;
        QString choice;
        bool same;
    } cases[] = {
        {"2.0", "2", true}, {"2", "2.0", true}, {"0.5", "0.50", true}, {"high", "high", true},
        {"2.0", "2.5", false}, {"high", "High", false}, {"nan", "nan", true}, {"inf", "Infinity", false}, {"", "0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatDefaults::sameChoice(c.saved, c.choice), c.same) << c.saved.toStdString() << " / " << c.choice.toStdString();
}

// Lists one option whose choices the daemon writes as whole numbers.
class OptionsLink : public FakeLink {
public:
    QCoro::Task<QList<ConfigOption>> agentOptions(QString) override
    {
        ConfigOption level;
        level.id = QStringLiteral("thought_level");
        level.category = QStringLiteral("thought_level");
        level.type = QStringLiteral("select");
        level.currentValue = JSONValue(QStringLiteral("1"));
        level.options = QList<ConfigOption::Choice>{{"1", "Low", std::nullopt, std::nullopt},
                                                    {"2", "High", std::nullopt, std::nullopt}};
        co_return QList<ConfigOption>{level};
    }
};

TEST(ChatDefaults, ADraftSendsARememberedNumberAsTheDaemonWroteIt)
{
    OptionsLink link;
    ChatDefaults saved;
    saved.agent = QStringLiteral("claude");
    saved.config.insert(QStringLiteral("thought_level"), QStringLiteral("2.0")); // saved from the number 2
    SessionModel draft(&link, saved);
    testing_support::awaitGuarded(draft.loadDraftOptions());
    ASSERT_EQ(draft.info().config.size(), 1);
    EXPECT_EQ(draft.info().config.first().currentValue, JSONValue(QStringLiteral("2")));
    // What session.create will carry.
    EXPECT_EQ(draft.draftSetup().draftConfig.value(QStringLiteral("thought_level")), QStringLiteral("2"));
}

} // namespace
