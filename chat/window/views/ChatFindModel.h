#pragma once

// ChatFindModel: find in chat as a chat view puts it on screen: the chat's find over its model,
// the find's marks handed to the transcript, each selected match brought into view, and the tool
// cards the reader opened followed into the search.

#include "chat/session/SessionModel.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "chat/window/ChatFind.h"
#include "chat/window/ChatViewState.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <memory>

class OpenTools;

struct ChatFindForeign {
    Q_GADGET
    QML_FOREIGN(ChatFind)
    QML_NAMED_ELEMENT(ChatFind)
    QML_UNCREATABLE("Made by ChatFindModel")
};

class ChatFindModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(SessionModel *session READ session WRITE setSession NOTIFY findChanged)
    Q_PROPERTY(TranscriptContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(ChatViewState *paging READ paging WRITE setPaging NOTIFY pagingChanged)
    Q_PROPERTY(ChatFind *find READ find NOTIFY findChanged)

public:
    explicit ChatFindModel(QObject *parent = nullptr);
    ~ChatFindModel() override;

    SessionModel *session() const { return m_session; }
    void setSession(SessionModel *session);
    TranscriptContext *context() const { return m_context; }
    void setContext(TranscriptContext *context);
    ChatViewState *paging() const { return m_paging; }
    void setPaging(ChatViewState *paging);
    ChatFind *find() const { return m_find.get(); }

Q_SIGNALS:
    void findChanged();
    void contextChanged();
    void pagingChanged();

private:
    void highlightChanged();
    void showRequest();
    void syncOpenTools();

    QPointer<SessionModel> m_session;
    QPointer<TranscriptContext> m_context;
    QPointer<ChatViewState> m_paging;
    std::unique_ptr<OpenTools> m_openTools;
    std::unique_ptr<ChatFind> m_find;
    QMetaObject::Connection m_contextTools;
};
