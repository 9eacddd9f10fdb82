#pragma once

// The Settings window's API keys page for QML: the page model over the app's key library, made
// once the view is complete.

#include "agents/ApiKeysPage.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class ApiKeysPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(ApiKeysPage *page READ page NOTIFY pageChanged)

public:
    explicit ApiKeysPageModel(QObject *parent = nullptr);

    ApiKeysPage *page() const { return m_page; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void pageChanged();

private:
    ApiKeysPage *m_page = nullptr;
};
