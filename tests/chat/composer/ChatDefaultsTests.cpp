// A server's last new-chat choices: a remembered number comes back in the daemon's own form.

#include "ComposerFakes.h"
#include "chat/session/ChatDefaults.h"
#include "chat/session/DraftSetup.h"

#include <gtest/gtest.h>

using namespace composer_test;

namespace {

// Lists a thinking level whose choices the daemon writes as whole numbers, and a model.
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
        ConfigOption model;
        model.id = QStringLiteral("model");
        model.category = QStringLiteral("model");
        model.type = QStringLiteral("select");
        model.currentValue = JSONValue(QStringLiteral("small"));
        model.options = QList<ConfigOption::Choice>{{"small", "Small", std::nullopt, std::nullopt},
                                                    {"large", "Large", std::nullopt, std::nullopt}};
        co_return QList<ConfigOption>{level, model};
    }
};

TEST(ChatDefaults, ADraftSendsARememberedNumberAsTheDaemonWroteIt)
{
    OptionsLink link;
    ChatDefaults saved;
    saved.agent = QStringLiteral("claude");
    saved.config.insert(QStringLiteral("thought_level"), QStringLiteral("2.0")); // saved from the number 2
    saved.config.insert(QStringLiteral("model"), QStringLiteral("2.0"));         // no such choice here
    SessionModel draft(&link, saved);
    testing_support::awaitGuarded(draft.loadDraftOptions());
    ASSERT_EQ(draft.info().config.size(), 2);
    EXPECT_EQ(draft.info().config.at(0).currentValue, JSONValue(QStringLiteral("2")));
    EXPECT_EQ(draft.info().config.at(1).currentValue, JSONValue(QStringLiteral("small")));
    // What session.create will carry.
    EXPECT_EQ(draft.draftSetup().draftConfig.value(QStringLiteral("thought_level")), QStringLiteral("2"));
}

} // namespace
