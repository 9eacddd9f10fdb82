#pragma once

// The copy of one key's private half from another of the person's devices, for the sheet the main
// window shows when a server's login needs a key that only those devices hold: the copy form for
// the key named by its fingerprint, started as soon as both the key and the app are known.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppModel;
class KeyCopyForm;

class ServerKeyCopy : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("servers/screens/keys/KeyCopyForm.h")

    Q_PROPERTY(QString fingerprint READ fingerprint WRITE setFingerprint NOTIFY fingerprintChanged)
    // None until the key is known here (and none for a key this device no longer lists).
    Q_PROPERTY(KeyCopyForm *form READ form NOTIFY formChanged)

public:
    explicit ServerKeyCopy(QObject *parent = nullptr);

    const QString &fingerprint() const { return m_fingerprint; }
    void setFingerprint(const QString &value);
    KeyCopyForm *form() const { return m_form; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void fingerprintChanged();
    void formChanged();
    // The key is on this computer now (copied from the other device, or imported instead).
    void copied();
    // The copy is over (the person cancelled it): the sheet closes.
    void finished();

private:
    void startCopy();

    QPointer<AppModel> m_app;
    QString m_fingerprint;
    KeyCopyForm *m_form = nullptr;
};
