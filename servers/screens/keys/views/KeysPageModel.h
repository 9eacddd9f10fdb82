#pragma once

// The SSH Keys page for QML: the page model over the app's key library, account and servers,
// made once the view is complete.

#include "servers/screens/keys/KeysPage.h"

class AppModel;

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class KeysPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(KeysPage *page READ page NOTIFY pageChanged)

public:
    explicit KeysPageModel(QObject *parent = nullptr);

    KeysPage *page() const { return m_page; }

    // The toolbar's mode toggle: the access grid.
    Q_INVOKABLE void showAccessGrid();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void pageChanged();

private:
    QPointer<AppModel> m_app;
    KeysPage *m_page = nullptr;
};
