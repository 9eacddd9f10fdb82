#pragma once

// The Settings window for QML: its eight pages (raw value, tab title, symbol), the page shown
// (kept in "settings.tab") and the account tab's badge.

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class SettingsView;

class SettingsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QVariantList pages READ pages CONSTANT)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY tabChanged)
    // "!" while the account waits for its master password; follows the engine's app model when
    // it has one.
    Q_PROPERTY(bool needsUnlock READ needsUnlock WRITE setNeedsUnlock NOTIFY badgeChanged)
    Q_PROPERTY(QString accountBadge READ accountBadge NOTIFY badgeChanged)

public:
    explicit SettingsModel(QObject *parent = nullptr);
    ~SettingsModel() override;

    QVariantList pages() const;
    QString tab() const;
    void setTab(const QString &raw);
    int tabIndex() const;
    QString accountBadge() const;
    bool needsUnlock() const { return m_needsUnlock; }
    void setNeedsUnlock(bool value);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void tabChanged();
    void badgeChanged();

private:
    SettingsView *m_view = nullptr;
    bool m_needsUnlock = false;
};
