#pragma once

// The add-server wizard as a sheet makes it in QML: it works on the app model of its engine, and
// names the server to set up as text.

#include "servers/screens/setup/AddServerModel.h"

#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AddServerWizard : public AddServerModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit AddServerWizard(QObject *parent = nullptr);

    void classBegin() override {}
    // Takes the engine's app model unless one was given.
    void componentComplete() override;

Q_SIGNALS:
    // "Continue to Set Up" for the server with this id (as text, without braces).
    void addedServer(const QString &serverID);
};
