#pragma once

// The app model's side of the files replies name: the places a file opens (a document tab or a Files view beside the chat, a Files view of the main
// window).

#include "browser/BrowserItem.h"
#include "chat/reply/ReplyFileFlow.h"

#include <QPointer>

#include <functional>

class AppModel;

class AppFileHost : public ReplyFilePlaces {
public:
    // `openSaved` decides how a saved copy opens (the reply views' rules).
    AppFileHost(AppModel *app,
                std::function<void(const QUuid &, const std::optional<QString> &, const QString &, const QUrl &)> openSaved);

    std::optional<QString> home(const QUuid &serverID) override;

    void openDocumentBeside(const QUuid &serverID, const QString &chatID, const QString &path) override;
    void openWebBeside(const QUuid &serverID, const QString &chatID, const QUrl &url) override;
    void showFileBesideChat(const QString &folder, const std::optional<QString> &select, const QString &path,
                            const QString &chatID, const QUuid &serverID) override;
    void openSaved(const QUuid &serverID, const std::optional<QString> &chatID, const QString &path, const QUrl &file) override;
    void openAsAdministrator(QObject *sheet, const QUuid &serverID, const QString &chatID, const QString &path) override;

private:
    void openBeside(const QUuid &serverID, const QString &chatID, const BrowserItem::Kind &kind);

    QPointer<AppModel> m_app;
    std::function<void(const QUuid &, const std::optional<QString> &, const QString &, const QUrl &)> m_openSaved;
};
