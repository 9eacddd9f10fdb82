// The API keys page: sections in the providers' order, the default mark and the moves each key
// offers, the empty state and when the problem keeps the form, and the removal's confirmation.

#include "agents/AddApiKeyForm.h"
#include "agents/ApiKeyLibrary.h"
#include "agents/ApiKeysPage.h"
#include "core/vault/SecretStore.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

struct KeysPage : ::testing::Test {
    MemorySecretStore store;
    ScopedSecretStore scoped{store};
    ApiKeyLibrary library;
    ApiKeysPage page{&library};

    QStringList titles() const
    {
        QStringList out;
        for (const QVariant &section : page.sections())
            out.append(section.toMap().value(QStringLiteral("title")).toString());
        return out;
    }
    QVariantList rows(int section) const { return page.sections().at(section).toMap().value(QStringLiteral("rows")).toList(); }
};

TEST_F(KeysPage, SectionsFollowTheProvidersOrderAndMarkTheDefault)
{
    EXPECT_TRUE(page.empty());
    const ApiKey first = library.add(QStringLiteral("gsk_first1234"), QStringLiteral("Groq one"), QStringLiteral("GROQ_API_KEY"),
                                     true);
    library.add(QStringLiteral("gsk_second5678"), QStringLiteral("Groq two"), QStringLiteral("GROQ_API_KEY"), false);
    library.add(QStringLiteral("sk-openai-abcd"), QStringLiteral("Work"), QStringLiteral("OPENAI_API_KEY"), true);
    EXPECT_FALSE(page.empty());
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("OpenAI"), QStringLiteral("Groq")}));

    const QVariantList groq = rows(1);
    ASSERT_EQ(groq.size(), 2);
    const QVariantMap def = groq.at(0).toMap();
    EXPECT_EQ(def.value(QStringLiteral("label")).toString(), QStringLiteral("Groq one"));
    EXPECT_EQ(def.value(QStringLiteral("masked")).toString(), QStringLiteral("\u2022\u2022\u2022\u2022 1234"));
    EXPECT_EQ(def.value(QStringLiteral("caption")).toString(), QStringLiteral("Default"));
    EXPECT_TRUE(groq.at(1).toMap().value(QStringLiteral("caption")).toString().isEmpty());

    // Every other provider, in order, for a move.
    QStringList moves;
    for (const QVariant &m : def.value(QStringLiteral("moves")).toList())
        moves.append(m.toMap().value(QStringLiteral("name")).toString());
    EXPECT_EQ(moves.join(u','), QStringLiteral("Anthropic,OpenAI,OpenRouter,Gemini,DeepSeek,xAI,Mistral"));

    // The other key becomes the default; moving the first one shows it under Anthropic.
    page.makeDefault(rows(1).at(1).toMap().value(QStringLiteral("fingerprint")).toString());
    EXPECT_EQ(rows(1).at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Groq two"));
    page.move(first.fingerprint, QStringLiteral("ANTHROPIC_API_KEY"));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Anthropic"), QStringLiteral("OpenAI"), QStringLiteral("Groq")}));
    EXPECT_TRUE(page.problemText().isEmpty());
}

TEST_F(KeysPage, AKeyOfNoKnownProviderLeavesTheEmptyStateButShowsNowhere)
{
    library.add(QStringLiteral("custom-value"), QStringLiteral("Mine"), QStringLiteral("OTHER_API_KEY"), true);
    EXPECT_FALSE(page.empty());
    EXPECT_TRUE(page.sections().isEmpty());
}

TEST_F(KeysPage, RemovalWaitsForTheConfirmationAndAFailureStays)
{
    const ApiKey key = library.add(QStringLiteral("sk-ant-api03-abcd"), QStringLiteral("Home"),
                                   QStringLiteral("ANTHROPIC_API_KEY"), true);
    EXPECT_EQ(page.removalTitle(), QStringLiteral("Remove this key?"));
    page.askToRemove(key.fingerprint);
    EXPECT_TRUE(page.confirmingRemoval());
    EXPECT_EQ(page.removalTitle(), QStringLiteral("Remove Home?"));
    page.cancelRemoval();
    EXPECT_FALSE(page.confirmingRemoval());
    EXPECT_EQ(library.keys().size(), 1);
    page.confirmRemoval(); // nothing waits: nothing runs
    EXPECT_EQ(library.keys().size(), 1);

    // A removal the keyring refuses: its sentence shows, the key stays, and the form is drawn.
    store.setUnavailable(true);
    page.askToRemove(key.fingerprint);
    page.confirmRemoval();
    EXPECT_FALSE(page.confirmingRemoval());
    EXPECT_EQ(library.keys().size(), 1);
    const QString problem = page.problemText();
    EXPECT_FALSE(problem.isEmpty());

    // A later success keeps the old sentence.
    store.setUnavailable(false);
    page.makeDefault(key.fingerprint);
    EXPECT_EQ(page.problemText(), problem);

    store.setUnavailable(false);
    page.askToRemove(key.fingerprint);
    page.confirmRemoval();
    EXPECT_TRUE(library.keys().isEmpty());
    EXPECT_FALSE(page.empty()); // the problem keeps the form
}

TEST_F(KeysPage, TheAddSheetGetsAFreshFormAndGoesAfterAnAdd)
{
    page.startAdding();
    ASSERT_NE(page.adder(), nullptr);
    page.adder()->setValue(QStringLiteral("sk-ant-api03-wxyz"));
    EXPECT_TRUE(page.adder()->add());
    EXPECT_EQ(page.adder(), nullptr);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Anthropic")});
}

} // namespace
