#include "agents/ConnectAgentWords.h"

#include "agents/AgentDisplayName.h"

#include <QCoreApplication>

namespace {
QString connectWordsText(const char *text)
{
    return QCoreApplication::translate("ConnectAgentWords", text);
}
} // namespace

ConnectAgentWords ConnectAgentWords::make(const AgentInfo &agent)
{
    const QString name = agent.name.isEmpty() ? agentDisplayName(agent.id) : agent.name;
    ConnectAgentWords words;
    words.title = connectWordsText("Connect ") + name;
    if (!agent.plan) {
        words.line = name + connectWordsText(" needs an API key to work.");
        words.primary = connectWordsText("Add API Key");
        return words;
    }
    const AgentPlan &plan = *agent.plan;
    words.line = name + connectWordsText(" needs you to sign in to work. Use your ") + plan.name
        + connectWordsText(", or an API key.");
    if (plan.id == QLatin1String("claude"))
        words.primary = connectWordsText("Sign In with Your Claude Plan");
    else if (plan.id == QLatin1String("chatgpt"))
        words.primary = connectWordsText("Sign In with ") + QStringLiteral("ChatGPT");
    else
        words.primary = connectWordsText("Sign In with ") + plan.name;
    words.secondary = connectWordsText("Use an API Key Instead");
    words.signsIn = true;
    return words;
}
