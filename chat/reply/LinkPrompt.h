#pragma once

// The question put to the person before a link from an agent leaves the app: "Open this link?"
// with the address in full; and before a downloaded file that could run (a script, a program, a
// launcher, a web page) goes to its default application. One question at a time; a second one
// replaces the first.

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class LinkPrompt : public QObject {
    Q_OBJECT

    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY askingChanged)
    Q_PROPERTY(QString title READ title NOTIFY askingChanged)
    Q_PROPERTY(QString message READ message NOTIFY askingChanged)

public:
    explicit LinkPrompt(QObject *parent = nullptr);

    bool asking() const { return m_url.has_value(); }
    QUrl url() const { return m_url.value_or(QUrl()); }
    QString title() const;
    QString message() const;

    Q_INVOKABLE void ask(const QUrl &url);
    // The same question for a saved file.
    Q_INVOKABLE void askFile(const QUrl &file);
    // The person's answer: with a yes, openRequested carries the address to hand to the system.
    Q_INVOKABLE void answer(bool open);

Q_SIGNALS:
    void askingChanged();
    void openRequested(const QUrl &url);

private:
    std::optional<QUrl> m_url;
    bool m_file = false;
};
