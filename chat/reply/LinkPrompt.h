#pragma once

// The question put to the person before a link from an agent leaves the app: "Open this link?"
// with the address in full; and before a downloaded file that could run (a script, a program, a
// launcher, a web page) goes to its default application. One question at a time; a second one
// replaces the first. The question shows in one chat view: the first to take it (the view of the
// window in front when it was asked, or, when none was, the first whose window comes to the
// front); when that view goes away unanswered, the question is dropped.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class LinkPrompt : public QObject {
    Q_OBJECT

    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY askingChanged)
    Q_PROPERTY(QString title READ title NOTIFY askingChanged)
    Q_PROPERTY(QString message READ message NOTIFY askingChanged)
    // The view showing the question; none until one takes it.
    Q_PROPERTY(QObject *holder READ holder NOTIFY holderChanged)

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
    QObject *holder() const { return m_holder; }
    // A view offers to show the question; it shows it when nobody else does. True when it holds it.
    Q_INVOKABLE bool take(QObject *view);

Q_SIGNALS:
    void askingChanged();
    void holderChanged();
    void openRequested(const QUrl &url);

private:
    void setHolder(QObject *view);

    std::optional<QUrl> m_url;
    QPointer<QObject> m_holder;
    QMetaObject::Connection m_holderGone;
    bool m_file = false;
};
