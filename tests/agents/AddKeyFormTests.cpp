// The add-key form: the provider follows the pick and the key's prefix, the name and the default
// choice follow the provider, and "Add" trims the name and keeps a failure on the sheet. The
// choose-key list: the user's keys for the provider, default first, and what each choice reports.

#include "agents/AddApiKeyForm.h"
#include "agents/ApiKeyLibrary.h"
#include "agents/UseWhichKey.h"
#include "core/vault/SecretStore.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

struct Form : ::testing::Test {
    MemorySecretStore store;
    ScopedSecretStore scoped{store};
    ApiKeyLibrary library;
};

TEST_F(Form, TheProviderFollowsTheKeyAndTheNameFollowsTheProvider)
{
    library.add(QStringLiteral("sk-ant-held"), QStringLiteral("Old"), QStringLiteral("ANTHROPIC_API_KEY"), true);
    AddApiKeyForm form(&library, std::nullopt);
    EXPECT_EQ(form.resolved().provider.envName, QStringLiteral("OPENAI_API_KEY"));
    EXPECT_EQ(form.pickerTitle(), QStringLiteral("Provider"));
    EXPECT_EQ(form.label(), QStringLiteral("OpenAI key"));
    EXPECT_EQ(form.namePrompt(), QStringLiteral("Personal OpenAI"));
    EXPECT_TRUE(form.makeDefault()); // no OpenAI default yet
    EXPECT_FALSE(form.canAdd());

    // Anthropic's prefix: its automatic name, and off by default since Anthropic has one.
    form.setValue(QStringLiteral("sk-ant-api03-new"));
    EXPECT_EQ(form.providerIndex(), 0);
    EXPECT_EQ(form.label(), QStringLiteral("Anthropic key"));
    EXPECT_FALSE(form.makeDefault());

    // A name of the user's survives the provider's changes; the default choice is set again.
    form.setLabel(QStringLiteral("Work"));
    form.setMakeDefault(true);
    form.setValue(QStringLiteral("sk-ant-api03-newer")); // same provider: nothing follows
    EXPECT_TRUE(form.makeDefault());
    form.setValue(QStringLiteral("gsk_abc"));
    EXPECT_EQ(form.label(), QStringLiteral("Work"));
    EXPECT_TRUE(form.makeDefault());

    // A prefix of no provider asks which one, also after a pick.
    form.setValue(QStringLiteral("mystery"));
    EXPECT_EQ(form.pickerTitle(), QStringLiteral("Which provider is this key for?"));
    form.pick(7); // Mistral
    EXPECT_EQ(form.resolved().provider.envName, QStringLiteral("MISTRAL_API_KEY"));
    EXPECT_EQ(form.pickerTitle(), QStringLiteral("Which provider is this key for?"));
    form.setValue(QStringLiteral(" \n"));
    EXPECT_FALSE(form.canAdd());
}

TEST_F(Form, APresetProviderStaysWhateverThePrefixAndAddTrimsTheName)
{
    AddApiKeyForm form(&library, KeyProvider::forEnv(QStringLiteral("GROQ_API_KEY")));
    EXPECT_EQ(form.label(), QStringLiteral("Groq key"));
    form.setValue(QStringLiteral("sk-ant-api03-xyz"));
    EXPECT_EQ(form.resolved().provider.envName, QStringLiteral("GROQ_API_KEY"));

    // A name of spaces stays until "Add", which falls back to the automatic name.
    form.setLabel(QStringLiteral("   "));
    form.pick(1);
    EXPECT_EQ(form.label(), QStringLiteral("   "));
    QSignalSpy added(&form, &AddApiKeyForm::added);
    QSignalSpy finished(&form, &AddApiKeyForm::finished);
    ASSERT_TRUE(form.add());
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    const ApiKey key = added.at(0).at(0).value<ApiKey>();
    EXPECT_EQ(key.label, QStringLiteral("OpenAI key"));
    EXPECT_EQ(key.envName, QStringLiteral("OPENAI_API_KEY"));
    EXPECT_EQ(library.keys().size(), 1);

    // Tabs and spaces around a typed name go; what is inside stays.
    AddApiKeyForm named(&library, std::nullopt);
    named.setValue(QStringLiteral("sk-other"));
    named.setLabel(QStringLiteral("\t My key  "));
    ASSERT_TRUE(named.add());
    EXPECT_EQ(library.keys().last().label, QStringLiteral("My key"));
}

TEST_F(Form, AFailedAddStaysOnTheSheetWithEverythingTyped)
{
    AddApiKeyForm form(&library, std::nullopt);
    form.setValue(QStringLiteral("sk-secret-value"));
    store.setUnavailable(true);
    QSignalSpy finished(&form, &AddApiKeyForm::finished);
    EXPECT_FALSE(form.add());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(form.problemText().isEmpty());
    EXPECT_FALSE(form.problemText().contains(QStringLiteral("sk-secret-value")));
    EXPECT_EQ(form.value(), QStringLiteral("sk-secret-value"));
    EXPECT_TRUE(form.canAdd());
}

TEST_F(Form, TheChooserListsTheProvidersKeysDefaultFirst)
{
    library.add(QStringLiteral("gsk_one"), QStringLiteral("One"), QStringLiteral("GROQ_API_KEY"), false);
    const ApiKey two = library.add(QStringLiteral("gsk_two"), QStringLiteral("Two"), QStringLiteral("GROQ_API_KEY"), true);
    library.add(QStringLiteral("sk-else"), QStringLiteral("Else"), QStringLiteral("OPENAI_API_KEY"), false);
    UseWhichKey chooser(&library, KeyProvider::forEnv(QStringLiteral("GROQ_API_KEY")), QStringLiteral("box"));
    const QVariantList rows = chooser.rowList();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toMap().value("label").toString(), QStringLiteral("Two"));
    EXPECT_TRUE(rows.at(0).toMap().value("isDefault").toBool());
    EXPECT_EQ(rows.at(1).toMap().value("last4").toString(), QStringLiteral("_one"));
    EXPECT_FALSE(rows.at(1).toMap().value("isDefault").toBool());
    EXPECT_EQ(chooser.footer(), QStringLiteral("The key you choose goes to box, for this chat."));

    QSignalSpy used(&chooser, &UseWhichKey::used);
    chooser.use(0);
    chooser.use(5); // no such row
    ASSERT_EQ(used.count(), 1);
    EXPECT_EQ(used.at(0).at(0).value<ApiKey>(), two);

    UseWhichKey none(&library, KeyProvider::forEnv(QStringLiteral("XAI_API_KEY")), QStringLiteral("box"));
    EXPECT_TRUE(none.rowList().isEmpty());
}

} // namespace
