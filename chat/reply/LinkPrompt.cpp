#include "chat/reply/LinkPrompt.h"

LinkPrompt::LinkPrompt(QObject *parent) : QObject(parent) {}

QString LinkPrompt::title() const
{
    return tr("Open this link?");
}

QString LinkPrompt::message() const
{
    if (!m_url)
        return {};
    return tr("The agent's reply links to:\n") + m_url->toString(QUrl::FullyEncoded) +
           tr("\n\nIt opens in another app. Open it only if you expected it.");
}

void LinkPrompt::ask(const QUrl &url)
{
    m_url = url;
    Q_EMIT askingChanged();
}

void LinkPrompt::answer(bool open)
{
    if (!m_url)
        return;
    const QUrl url = *m_url;
    m_url.reset();
    Q_EMIT askingChanged();
    if (open)
        Q_EMIT openRequested(url);
}
