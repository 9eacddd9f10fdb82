// Adding keys to the library (trimming, defaults, re-adding, tombstones, reports, a failing
// vault), the keys of a variable with its default first, and the providers told by key prefix.

#include "agents/ApiKeyLibrary.h"
#include "agents/KeyProviders.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"

#include <gtest/gtest.h>

namespace {

struct Library : ::testing::Test {
    MemorySecretStore store;
    ScopedSecretStore scoped{store};
    QList<ApiKeyChange::Kind> reports;
    std::unique_ptr<ApiKeyLibrary> library;

    void SetUp() override
    {
        library = std::make_unique<ApiKeyLibrary>();
        library->onChange = [this](const ApiKeyChange &change) { reports.append(change.kind); };
    }
    QStringList labels(const QList<ApiKey> &keys) const
    {
        QStringList out;
        for (const auto &k : keys)
            out.append(k.label);
        return out;
    }
};

using Kind = ApiKeyChange::Kind;

TEST_F(Library, AddStoresTheTrimmedValueAndMakesTheFirstKeyTheDefault)
{
    const ApiKey first = library->add(QStringLiteral("  sk-first-1234\n"), QStringLiteral("Work"),
                                      QStringLiteral("OPENAI_API_KEY"), false);
    EXPECT_EQ(first.fingerprint, apiKeyFingerprint(QStringLiteral("sk-first-1234")));
    EXPECT_EQ(first.last4, QStringLiteral("1234"));
    EXPECT_EQ(ApiKeyVault::value(first.fingerprint), QStringLiteral("sk-first-1234"));
    EXPECT_EQ(library->defaultKey(QStringLiteral("OPENAI_API_KEY")), first);
    EXPECT_EQ(reports, QList<Kind>({Kind::saved, Kind::defaults}));

    // A short value is its own last four; the second key of a variable is not the default unless asked.
    const ApiKey second = library->add(QStringLiteral("abc"), QStringLiteral("Home"), QStringLiteral("OPENAI_API_KEY"), false);
    EXPECT_EQ(second.last4, QStringLiteral("abc"));
    EXPECT_EQ(library->defaultKey(QStringLiteral("OPENAI_API_KEY")), first);
    const ApiKey third = library->add(QStringLiteral("sk-third"), QStringLiteral("Team"), QStringLiteral("OPENAI_API_KEY"), true);
    EXPECT_EQ(labels(library->keysForEnv(QStringLiteral("OPENAI_API_KEY"))), QStringList({"Team", "Work", "Home"}));
    EXPECT_TRUE(library->keysForEnv(QStringLiteral("GROQ_API_KEY")).isEmpty());

    // The saved index reads back the same.
    ApiKeyLibrary again;
    EXPECT_EQ(again.keys(), library->keys());
    EXPECT_EQ(again.defaultKey(QStringLiteral("OPENAI_API_KEY")), third);
}

TEST_F(Library, ReaddingAValueKeepsOneRecordLastAndClearsItsTombstone)
{
    const ApiKey a = library->add(QStringLiteral("sk-a"), QStringLiteral("A"), QStringLiteral("OPENAI_API_KEY"), false);
    library->add(QStringLiteral("sk-b"), QStringLiteral("B"), QStringLiteral("OPENAI_API_KEY"), false);
    const ApiKey again = library->add(QStringLiteral("sk-a"), QStringLiteral("A2"), QStringLiteral("GROQ_API_KEY"), false);
    EXPECT_EQ(labels(library->keys()), QStringList({"B", "A2"}));
    // The default of the variable it had before is not touched.
    EXPECT_EQ(library->defaults().value(QStringLiteral("OPENAI_API_KEY")), a.fingerprint);
    EXPECT_EQ(library->defaults().value(QStringLiteral("GROQ_API_KEY")), again.fingerprint);

    library->remove(again);
    ASSERT_TRUE(library->removed().contains(again.fingerprint));
    reports.clear();
    library->add(QStringLiteral("sk-a"), QStringLiteral("A3"), QStringLiteral("GROQ_API_KEY"), false);
    EXPECT_FALSE(library->removed().contains(again.fingerprint));
    EXPECT_EQ(reports, QList<Kind>({Kind::saved, Kind::unremoved, Kind::defaults}));
}

TEST_F(Library, AVaultThatCannotStoreChangesNothing)
{
    store.setUnavailable(true);
    EXPECT_THROW(library->add(QStringLiteral("sk-x"), QStringLiteral("X"), QStringLiteral("OPENAI_API_KEY"), true), VaultError);
    EXPECT_TRUE(library->keys().isEmpty());
    EXPECT_TRUE(library->defaults().isEmpty());
    EXPECT_TRUE(reports.isEmpty());
}

TEST(KeyProviders, PrefixesNameTheirProviderAndTheChoiceFallsBackToOpenAI)
{
    struct Case {
        const char *value;
        const char *picked; // "" for none
        const char *envName;
        bool unrecognised;
    };
    const Case cases[] = {
        {"", "", "OPENAI_API_KEY", false},
        {"  sk-ant-api03-xyz\n", "", "ANTHROPIC_API_KEY", false},
        {"sk-or-v1-abc", "", "OPENROUTER_API_KEY", false},
        {"AIzaSyD", "", "GEMINI_API_KEY", false},
        {"xai-123", "", "XAI_API_KEY", false},
        {"gsk_123", "", "GROQ_API_KEY", false},
        {"SK-ANT-upper", "", "OPENAI_API_KEY", true}, // prefixes compare with case
        {"sk-proj-123", "", "OPENAI_API_KEY", true},  // OpenAI keys are never recognised
        {"sk-proj-123", "MISTRAL_API_KEY", "MISTRAL_API_KEY", true},
        {"sk-ant-api03", "GROQ_API_KEY", "GROQ_API_KEY", false},
        {" \n ", "", "OPENAI_API_KEY", false},
    };
    for (const auto &c : cases) {
        const QString picked = QString::fromLatin1(c.picked);
        const auto choice = KeyProvider::choice(QString::fromLatin1(c.value),
                                                picked.isEmpty() ? std::nullopt
                                                                 : std::optional<KeyProvider>(KeyProvider::forEnv(picked)));
        EXPECT_EQ(choice.provider.envName, QLatin1String(c.envName)) << c.value;
        EXPECT_EQ(choice.provider.name, providerName(QLatin1String(c.envName))) << c.value;
        EXPECT_EQ(choice.unrecognised, c.unrecognised) << c.value;
    }
}

} // namespace
