#pragma once

// The access grid for QML: the grid model over the app's key library, account and servers, made
// once the view is complete.

#include "servers/screens/keys/AccessGrid.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class AppModel;

class AccessGridModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(AccessGrid *grid READ grid NOTIFY gridChanged)

public:
    explicit AccessGridModel(QObject *parent = nullptr);

    AccessGrid *grid() const { return m_grid; }

    // The toolbar's mode toggle: the SSH Keys page.
    Q_INVOKABLE void showKeys();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void gridChanged();

private:
    QPointer<AppModel> m_app;
    AccessGrid *m_grid = nullptr;
};
