/*
 * Derives everything a code block card shows from a few inputs. A setter that sees a new value
 * stores it, emits inputsChanged and calls rebuild, which replaces the whole layout and then emits
 * changed and runChanged. The getters read that layout, while the state of the run button is asked
 * of the context at each read and so is never cached. The context is held weakly, so the methods
 * that use it check it for null.
 */
#include "chat/transcript/views/CodeBlockData.h"

#include "chat/transcript/views/TranscriptContext.h"
#include "ui/Clipboard.h"

CodeBlockData::CodeBlockData(QObject *parent) : QObject(parent)
{
    // Has the layout prepared for the empty code too, before any property is set.
    rebuild();
}

void CodeBlockData::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    Q_EMIT inputsChanged();
    rebuild();
}

void CodeBlockData::setInfo(const QString &info)
{
    if (m_info == info)
        return;
    m_info = info;
    Q_EMIT inputsChanged();
    rebuild();
}

void CodeBlockData::setKeepTail(bool tail)
{
    if (m_keepTail == tail)
        return;
    m_keepTail = tail;
    Q_EMIT inputsChanged();
    rebuild();
}

void CodeBlockData::setMaxLines(int lines)
{
    if (m_maxLines == lines)
        return;
    m_maxLines = lines;
    Q_EMIT inputsChanged();
    rebuild();
}

void CodeBlockData::setMaxBytes(int bytes)
{
    if (m_maxBytes == bytes)
        return;
    m_maxBytes = bytes;
    Q_EMIT inputsChanged();
    rebuild();
}

void CodeBlockData::setContext(TranscriptContext *context)
{
    if (m_context == context)
        return;
    disconnect(m_serversConnection);
    disconnect(m_runConnection);
    m_context = context;
    if (context) {
        m_serversConnection = connect(context, &TranscriptContext::serversChanged, this, &CodeBlockData::rebuild);
        // Run state is no input of the layout, so no rebuild is needed; the button's properties
        // are only read again, and only when there is a command to run.
        m_runConnection = connect(context, &TranscriptContext::runStateChanged, this, [this] {
            if (m_layout.command)
                Q_EMIT runChanged();
        });
        connect(context, &TranscriptContext::inChatChanged, this, &CodeBlockData::changed, Qt::UniqueConnection);
    }
    Q_EMIT inputsChanged();
    rebuild();
}

void CodeBlockData::rebuild()
{
    // Without a context the layout is prepared with no servers, and outside a chat with no chat
    // server. An empty info string is passed as nullopt, meaning no info at all.
    const QList<Server> servers = m_context ? m_context->servers() : QList<Server>();
    const auto chatServer = m_context && m_context->inChat() ? m_context->serverID() : std::nullopt;
    m_layout = CodeBlockLayout::prepare(m_code, m_keepTail ? ClippedText::Keep::tail : ClippedText::Keep::head, m_maxLines,
                                        m_maxBytes, m_info.isEmpty() ? std::nullopt : std::optional<QString>(m_info), servers,
                                        chatServer);
    Q_EMIT changed();
    // The button's title and help depend on the layout's command and target as well, so they have
    // to be read again after each rebuild.
    Q_EMIT runChanged();
}

bool CodeBlockData::canRun() const
{
    return m_context && m_context->inChat() && m_layout.command.has_value();
}

QString CodeBlockData::targetServerID() const
{
    return m_layout.target ? m_layout.target->id.toString(QUuid::WithoutBraces) : QString();
}

RunInTerminal CodeBlockData::run() const
{
    RunInTerminal run{m_layout.command.value_or(QString()), m_layout.target};
    // A terminal already holding the command is looked up only when the layout names no target;
    // with a target, `shown` is left as it was built.
    if (!run.on && m_context && m_layout.command)
        run.shown = m_context->commandTerminal(*m_layout.command).has_value();
    return run;
}

bool CodeBlockData::runEnabled() const
{
    // canRun has to come first: it establishes that the context and the command exist before both
    // are dereferenced.
    return canRun() && !m_context->isOpening(*m_layout.command);
}

bool CodeBlockData::iconsOnly(double headerWidth) const
{
    // A header exactly as wide as needed keeps its titles: if 300 is needed, 300 gives false and
    // 299 gives true.
    return m_layout.headerWidthNeeded(canRun()) > headerWidth;
}

void CodeBlockData::copy() const
{
    Clipboard::instance()->copy(m_code);
}

void CodeBlockData::runCommand() const
{
    // Checked again at the call, because the context may have gone or left the chat since the
    // button was shown.
    if (!canRun())
        return;
    m_context->runInTerminal(*m_layout.command, targetServerID());
}
