#pragma once

// Shows a web page's alerts, confirmations and prompts one at a time and hands each answer back to
// the page's waiting task. The alert view binds to the request shown (its texts, buttons and
// field) and reports the button pressed; a request made while another is up waits its turn. Every
// request is answered exactly once: by a button, or with none when the presenter goes first.
// Main thread only.

#include "browser/PageDialog.h"
#include "core/Async.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <deque>
#include <optional>

class PageDialogPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showing READ showing NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString message READ message NOTIFY shownChanged)
    Q_PROPERTY(QStringList buttons READ buttons NOTIFY shownChanged)
    Q_PROPERTY(bool hasField READ hasField NOTIFY shownChanged)
    Q_PROPERTY(QString fieldText READ fieldText WRITE setFieldText NOTIFY fieldTextChanged)
    // Attached to the tab's window as a sheet; without a window, a dialog over the whole app.
    Q_PROPERTY(bool asSheet READ asSheet NOTIFY shownChanged)
    Q_PROPERTY(QObject *window READ window NOTIFY shownChanged)

public:
    explicit PageDialogPresenter(QObject *parent = nullptr);
    ~PageDialogPresenter() override;

    // Shows the request (after those before it) and returns what the person answered.
    QCoro::Task<std::optional<QString>> present(PageDialog dialog, QObject *window = nullptr);

    bool showing() const { return !m_queue.empty(); }
    const PageDialog *shown() const { return m_queue.empty() ? nullptr : &m_queue.front().dialog; }
    QString title() const { return shown() ? shown()->title : QString(); }
    QString message() const { return shown() ? shown()->message : QString(); }
    QStringList buttons() const { return shown() ? shown()->buttons() : QStringList(); }
    bool hasField() const { return shown() && shown()->hasField(); }
    QString fieldText() const { return m_fieldText; }
    void setFieldText(const QString &text);
    bool asSheet() const { return !m_queue.empty() && m_queue.front().window; }
    QObject *window() const { return m_queue.empty() ? nullptr : m_queue.front().window.data(); }
    // Requests shown or waiting.
    int pending() const { return int(m_queue.size()); }

    // A button of the alert shown: 0 is "OK", any other is "Cancel".
    Q_INVOKABLE void press(int button);
    // The alert went away without a button (its window closed): the same as "Cancel".
    Q_INVOKABLE void dismiss() { press(-1); }

Q_SIGNALS:
    void shownChanged();
    void fieldTextChanged();

private:
    struct Request {
        PageDialog dialog;
        QPointer<QObject> window;
        Promise<std::optional<QString>> answer;
    };
    void showFront();

    std::deque<Request> m_queue;
    QString m_fieldText;
};
