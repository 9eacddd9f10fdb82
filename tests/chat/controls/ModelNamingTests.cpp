// How model choices are grouped, named and lettered, and the hints for agents without a credential.

#include "ControlsFakes.h"

#include "chat/controls/ModelGroups.h"
#include "chat/controls/ProviderHints.h"

#include <gtest/gtest.h>

using namespace controls_test;

namespace {

// Writes a group as "name=value,value". An unnamed group without choices becomes "=", which keeps
// it apart from having no groups, an empty list.
QStringList namesOf(const QList<ModelGroups::ProviderGroup> &groups)
{
    QStringList out;
    for (const auto &group : groups) {
        QStringList values;
        for (const auto &c : group.choices)
            values.append(c.value);
        out.append(group.name + u'=' + values.join(u','));
    }
    return out;
}

TEST(ModelGroupsTests, GroupsFilterAndSplitOnlyOpencode)
{
    struct Case {
        const char *agent;
        QList<ConfigOption::Choice> choices;
        QStringList groups;
    };
    // In the filter case only the last of the four choices is left: the first two fall by their
    // values, and the Llama one by the word in its name. Codex keeps "gpt-image-1" because its
    // list is not filtered.
    const Case cases[] = {
        // Other agents list everything, in one unnamed group, even without choices.
        {"codex", {choice("gpt-5"), choice("gpt-image-1")}, {"=gpt-5,gpt-image-1"}},
        {"claude", {}, {"="}},
        // Filtered on the lower-cased value and on the name.
        {"opencode",
         {choice("OpenCode/big-pickle"), choice("openai/whisper-1"), choice("ollama/llama3", "Llama Embedding Large"),
          choice("openai/gpt-5")},
         {"openai=openai/gpt-5"}},
        // Groups in the order first met, choices in input order.
        {"opencode",
         {choice("openai/gpt-5"), choice("anthropic/claude-x"), choice("openai/o3")},
         {"openai=openai/gpt-5,openai/o3", "anthropic=anthropic/claude-x"}},
        // A daemon-given group is taken as it is, apart from the lower-cased prefix.
        {"opencode",
         {choice("x-1", "X", std::nullopt, QStringLiteral("Anthropic")), choice("anthropic/claude-y")},
         {"Anthropic=x-1", "anthropic=anthropic/claude-y"}},
        // No provider, empty parts skipped, slashes alone join the unnamed group.
        {"opencode", {choice("mistral-large"), choice("/x/y"), choice("//")}, {"=mistral-large,//", "x=/x/y"}},
        // Everything skipped: no groups at all.
        {"opencode", {choice("openai/tts-1")}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namesOf(ModelGroups::groups(c.choices, QString::fromLatin1(c.agent))), c.groups) << c.agent;
}

TEST(ModelGroupsTests, ProvidersAreTitledAndLettered)
{
    // Known providers have a fixed spelling. Others are lower-cased and then capitalised word by
    // word, so "LMStudio" becomes "Lmstudio". The letter is the first of the title, except that
    // the empty key gives a dot and not the "O" of "Other".
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"anthropic", "Anthropic", "A"},
        {"OpenAI", "OpenAI", "O"},
        {"xai", "xAI", "x"},
        {"", "Other", "·"},
        {"lmstudio", "Lmstudio", "L"},
        {"LMStudio", "Lmstudio", "L"},
        {"openrouter", "OpenRouter", "O"},
        {"big model", "Big Model", "B"},
    };
    for (const auto &[key, title, letters] : cases) {
        EXPECT_EQ(ModelGroups::providerTitle(QString::fromUtf8(key)), QString::fromUtf8(title)) << key;
        // The dot takes two bytes in UTF-8, so reading these literals as Latin-1 would give two
        // characters.
        EXPECT_EQ(ModelGroups::providerLetters(QString::fromUtf8(key)), QString::fromUtf8(letters)) << key;
    }
}

TEST(ModelGroupsTests, LabelsDropARepeatedProviderTagAndDetailsARepeatedName)
{
    // The tag goes only if it equals the title of the value's provider, capitals included, and
    // some name is left without it. For "/x/y" the part before the first slash is empty, which is
    // titled "Other", so that tag goes. "gpt-5" names no provider, so its tag stays.
    const std::tuple<const char *, const char *, const char *> labels[] = {
        {"openai/gpt-5", "GPT-5 (OpenAI)", "GPT-5"},   {"openai/gpt-5", "GPT-5 (openai)", "GPT-5 (openai)"},
        {"openai/gpt-5", " (OpenAI)", " (OpenAI)"},    {"/x/y", "Y (Other)", "Y"},
        {"gpt-5", "GPT-5 (OpenAI)", "GPT-5 (OpenAI)"},
    };
    for (const auto &[value, name, label] : labels)
        EXPECT_EQ(ModelGroups::label(choice(value, name)), QString::fromUtf8(label)) << name;

    // A leading name and its separator are cut off. If what is left is empty or just the name
    // again, there is no detail: "GPT-5 · GPT-5" leaves "GPT-5" and so gives nothing.
    const std::pair<std::optional<QString>, std::optional<QString>> details[] = {
        {QStringLiteral("GPT-5 · Fast and smart"), QStringLiteral("Fast and smart")},
        {QStringLiteral("GPT-5"), std::nullopt},
        {QStringLiteral("Fast and smart"), QStringLiteral("Fast and smart")},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("GPT-5 · GPT-5"), std::nullopt},
    };
    for (const auto &[description, detail] : details)
        EXPECT_EQ(ModelGroups::detail(choice("gpt-5", "GPT-5", description)), detail)
            << description.value_or("none").toStdString();
}

TEST(ModelGroupsTests, AgentsAreLetteredAndBadgesSized)
{
    // Some agents have letters of their own, such as "Cx" where the first two would give "Co". The
    // rest use their first two, the first upper and the second lower case, and shorter ids give
    // what they have.
    const std::pair<const char *, const char *> letters[] = {
        {"claude", "Cl"}, {"codex", "Cx"}, {"opencode", "OC"}, {"gemini", "Ge"}, {"q", "Q"}, {"", ""}, {"AIDER", "Ai"}};
    for (const auto &[id, text] : letters)
        EXPECT_EQ(agentLetters(QString::fromLatin1(id)), QString::fromLatin1(text)) << id;

    // Two letters are set at 0.46 of the badge size (0.46 * 15 = 6.9) and a single one at 0.56
    // (0.56 * 12 = 6.72). The corner radius is 0.28 of the size.
    EXPECT_DOUBLE_EQ(EngineMonogramMetrics::of("Cl", 15).fontSize, 6.9);
    EXPECT_DOUBLE_EQ(EngineMonogramMetrics::of("O", 12).fontSize, 6.72);
    EXPECT_DOUBLE_EQ(EngineMonogramMetrics::of("Cl", 15).cornerRadius, 4.2);
}

TEST(ProviderHintsTests, HintsNameThePlanOrTheKeyProvider)
{
    AgentInfo codex = agent("codex");
    codex.plan = AgentPlan{QStringLiteral("chatgpt"), QStringLiteral("ChatGPT Plus")};
    // The plan id "chatgpt" has its own wording, so the label "ChatGPT Plus" is not used. With
    // another id the label is what the hint names.
    EXPECT_EQ(planOrKeyHint(codex), QStringLiteral("Needs a ChatGPT plan or key"));
    codex.plan->id = QStringLiteral("team");
    EXPECT_EQ(planOrKeyHint(codex), QStringLiteral("Needs a ChatGPT Plus plan or key"));
    AgentInfo gemini = agent("gemini");
    gemini.keys = QStringList{QStringLiteral("GEMINI_API_KEY")};
    EXPECT_EQ(planOrKeyHint(gemini), QStringLiteral("Needs a Gemini key"));
    // With no key variable to name a provider, the hint falls back to the agent's own name.
    gemini.keys = QStringList{};
    gemini.name = QStringLiteral("Gemini CLI");
    EXPECT_EQ(planOrKeyHint(gemini), QStringLiteral("Needs a Gemini CLI key"));
}

TEST(ProviderHintsTests, MoreProvidersLeaveOutTheGroupsAndPutKeysFirst)
{
    // Only Mistral is reported as having keys, so it moves to the front. Anthropic and OpenAI are
    // left out since their groups are already in the menu; "Groq" does not match because group
    // names are compared with their capitals.
    const auto rows = moreProviders({QStringLiteral("anthropic"), QStringLiteral("openai"), QStringLiteral("Groq")},
                                    [](const QString &env) { return env == QLatin1String("MISTRAL_API_KEY"); });
    QStringList names;
    for (const auto &row : rows)
        names.append(row.provider.name + (row.hasKeys ? QStringLiteral("*") : QString()));
    // A group named with capitals stands for nothing.
    EXPECT_EQ(names, QStringList({"Mistral*", "OpenRouter", "Gemini", "DeepSeek", "xAI", "Groq"}));
}

} // namespace
