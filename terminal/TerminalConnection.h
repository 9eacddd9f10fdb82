#pragma once

// What a terminal model needs of the server connection that owns it.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

// The server connection implements it; a terminal model holds it weakly (QPointer), so a model
// never keeps its connection alive, and a model whose connection is gone sends nothing.
class TerminalConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TerminalConnection() override = default;

    // Sends one request with params already written as JSON text and returns the reply text.
    // Throws the connection-closed CoreError without a daemon session, and the daemon's error
    // replies as CoreError.
    virtual QCoro::Task<QString> sendText(QString method, QString params) = 0;
    // The terminal ended on this side: the connection's list shows it ended.
    virtual void markTerminalEnded(const QString &terminalID) = 0;
};
