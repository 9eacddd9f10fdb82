// The API keys page as a person sees it: the empty state, then the providers' sections with the
// default's caption, the red problem under "Add API Key…", the removal's confirmation and the
// add sheet.

#include "agents/AddApiKeyForm.h"
#include "agents/ApiKeyLibrary.h"
#include "agents/ApiKeysPage.h"
#include "core/vault/SecretStore.h"
#include "ViewTest.h"

namespace {

struct ApiKeysViewTest : ViewTest {
    MemorySecretStore store;
    ScopedSecretStore scoped{store};
    ApiKeyLibrary library;
    ApiKeysPage page{&library};

    void open()
    {
        ASSERT_NE(load(QStringLiteral("Vantle.Agents"), QStringLiteral("ApiKeysView"),
                       {{QStringLiteral("page"), QVariant::fromValue(&page)}}, QSize(640, 560)),
                  nullptr);
    }
};

TEST_F(ApiKeysViewTest, EmptyThenSectionsWithTheDefaultCaption)
{
    open();
    EXPECT_TRUE(visible(QStringLiteral("emptyKeys")));
    EXPECT_FALSE(visible(QStringLiteral("addKey")));

    library.add(QStringLiteral("gsk_first1234"), QStringLiteral("Groq one"), QStringLiteral("GROQ_API_KEY"), true);
    library.add(QStringLiteral("sk-openai-abcd"), QStringLiteral("Work"), QStringLiteral("OPENAI_API_KEY"), true);
    library.add(QStringLiteral("gsk_other9876"), QStringLiteral("Groq two"), QStringLiteral("GROQ_API_KEY"), false);
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("emptyKeys")));
    EXPECT_TRUE(visible(QStringLiteral("section:OpenAI")));
    EXPECT_TRUE(visible(QStringLiteral("section:Groq")));
    EXPECT_FALSE(visible(QStringLiteral("problem")));

    const auto captions = view_test::findAll(root(), QStringLiteral("keyCaption"));
    int shown = 0;
    for (QObject *caption : captions)
        if (caption->property("visible").toBool()) {
            ++shown;
            EXPECT_EQ(caption->property("text").toString(), QStringLiteral("Default"));
        }
    EXPECT_EQ(shown, 2); // OpenAI's and Groq's defaults, not "Groq two"
}

TEST_F(ApiKeysViewTest, AProblemKeepsTheFormAndRemovalAsksFirst)
{
    const ApiKey key = library.add(QStringLiteral("sk-ant-api03-abcd"), QStringLiteral("Home"),
                                   QStringLiteral("ANTHROPIC_API_KEY"), true);
    open();
    page.askToRemove(key.fingerprint);
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("removalTitle")); }));
    EXPECT_EQ(text(QStringLiteral("removalTitle")), QStringLiteral("Remove Home?"));

    store.setUnavailable(true);
    click(QStringLiteral("removeKey"));
    ASSERT_TRUE(view_test::waitFor([&] { return !visible(QStringLiteral("removalTitle")); }));
    EXPECT_TRUE(visible(QStringLiteral("problem")));
    EXPECT_EQ(text(QStringLiteral("problem")), page.problemText());
    EXPECT_EQ(library.keys().size(), 1);
}

TEST_F(ApiKeysViewTest, AddOpensTheSheetAndAnAddClosesIt)
{
    open();
    click(QStringLiteral("emptyAddKey"));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("keyField")); }));
    // The key field has the keyboard: the key is pasted straight in.
    EXPECT_TRUE(view_test::waitFor([&] { return item(QStringLiteral("keyField"))->hasActiveFocus(); }));
    page.adder()->setValue(QStringLiteral("sk-ant-api03-wxyz"));
    page.adder()->add();
    ASSERT_TRUE(view_test::waitFor([&] { return !visible(QStringLiteral("keyField")); }));
    EXPECT_TRUE(visible(QStringLiteral("section:Anthropic")));
}

} // namespace
