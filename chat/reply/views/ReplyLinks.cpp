#include "chat/reply/views/ReplyLinks.h"

#include "chat/reply/LinkPrompt.h"
#include "chat/reply/ReplyLinkHandler.h"
#include "core/Log.h"

#include <QDesktopServices>

ReplyLinks::ReplyLinks(QObject *parent)
    : QObject(parent), m_prompt(new LinkPrompt(this)), m_opener([](const QUrl &url) {
          return QDesktopServices::openUrl(url);
      })
{
    connect(m_prompt, &LinkPrompt::openRequested, this, [this](const QUrl &url) {
        if (!m_opener(url))
            qCInfo(lcUi, "the system could not open a link the person agreed to");
    });
}

QString ReplyLinks::open(const QString &link, const QString &cwd, bool inChat)
{
    using Kind = ReplyLinkAction::Kind;
    const ReplyLinkAction action = ReplyLinkHandler::decide(QUrl(link), cwd, std::nullopt, inChat);
    switch (action.kind) {
    case Kind::system:
        if (!m_opener(action.url))
            qCInfo(lcUi, "the system could not open a link from agent text");
        return QStringLiteral("system");
    case Kind::ask: m_prompt->ask(action.url); return QStringLiteral("ask");
    case Kind::serverFile: Q_EMIT serverFileRequested(action.path); return QStringLiteral("serverFile");
    case Kind::showInFiles: Q_EMIT showInFilesRequested(action.path); return QStringLiteral("showInFiles");
    case Kind::browserBeside: Q_EMIT browserRequested(action.url); return QStringLiteral("browserBeside");
    case Kind::nothing: break;
    }
    return QStringLiteral("nothing");
}
