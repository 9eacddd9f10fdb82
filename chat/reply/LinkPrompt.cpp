/*
 * Keeps at most one pending question about opening an address, and passes the address on only
 * after a yes. The stored address is itself the sign that a question is pending: asking sets it, a
 * view claims it through take, and answer clears it before any signal goes out.
 */
#include "chat/reply/LinkPrompt.h"

LinkPrompt::LinkPrompt(QObject *parent) : QObject(parent) {}

QString LinkPrompt::title() const
{
    return m_file ? tr("Open this file?") : tr("Open this link?");
}

QString LinkPrompt::message() const
{
    if (!m_url)
        return {};
    if (m_file)
        return tr("“%1” came from the server. Opening it in another app may run it as a program or show "
                  "active content.\n\nOpen it only if you trust it.")
            .arg(m_url->fileName());
    return tr("The agent's reply links to:\n") + m_url->toString(QUrl::FullyEncoded)
        + tr("\n\nIt opens in another app. Open it only if you expected it.");
}

void LinkPrompt::ask(const QUrl &url)
{
    m_url = url;
    m_file = false;
    Q_EMIT askingChanged();
}

void LinkPrompt::askFile(const QUrl &file)
{
    m_url = file;
    m_file = true;
    Q_EMIT askingChanged();
}

void LinkPrompt::answer(bool open)
{
    if (!m_url)
        return;
    // Copied before the reset and emitted last, so that a slot which asks a new question meanwhile
    // does not have it wiped here.
    const QUrl url = *m_url;
    m_url.reset();
    setHolder(nullptr);
    Q_EMIT askingChanged();
    if (open)
        Q_EMIT openRequested(url);
}

bool LinkPrompt::take(QObject *view)
{
    if (!m_url || !view)
        return false;
    if (!m_holder)
        setHolder(view);
    return m_holder == view;
}

void LinkPrompt::setHolder(QObject *view)
{
    if (m_holder == view)
        return;
    // Without this, the former holder's destruction would still drop the question.
    disconnect(m_holderGone);
    m_holder = view;
    if (view)
        // A question whose view went away is dropped: nothing opens without an answer.
        m_holderGone = connect(view, &QObject::destroyed, this, [this] {
            m_holder = nullptr;
            answer(false);
            Q_EMIT holderChanged();
        });
    Q_EMIT holderChanged();
}
