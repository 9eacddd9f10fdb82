#pragma once

// The label of a copy button: its title, or "Copied" with a check mark for two seconds after a copy.

#include "core/Clock.h"

#include <QObject>
#include <QString>

class CopyFeedback : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY textChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY copiedChanged)

public:
    static constexpr Duration confirmation = 2s;

    explicit CopyFeedback(QObject *parent = nullptr);
    ~CopyFeedback() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool copied() const { return m_copied; }
    // The title, or "Copied" while `copied`.
    QString text() const;
    // "doc.on.doc", or "checkmark" while `copied`.
    QString symbol() const;

    // A copy was made: `copied` turns true and back to false two seconds (app clock) after it
    // turned true. A copy while it is true changes nothing, so the confirmation ends two seconds
    // after the first copy of a series.
    Q_INVOKABLE void noteCopied();

Q_SIGNALS:
    void copiedChanged();
    void textChanged();

private:
    void setCopied(bool copied);

    QString m_title;
    bool m_copied = false;
    ClockTimer m_wait;
};
