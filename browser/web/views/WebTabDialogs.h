#pragma once

// The dialogs a web tab's page asks for (alert, confirm, prompt, and the question before leaving a
// page that asks to be kept): each becomes a request of the tab's presenter, which its view shows
// as a sheet over the tab, and the person's answer goes back to the waiting page. Main thread only.

#include "browser/PageDialog.h"
#include "browser/PageDialogPresenter.h"

#include <QObject>
#include <QUrl>

class WebTabDialogs : public QObject {
    Q_OBJECT
public:
    // Qt WebEngine's dialog types, in its order.
    enum class Type { alert, confirm, prompt, beforeUnload };

    explicit WebTabDialogs(QObject *parent = nullptr);
    // Answers every dialog still up with cancel, so no page waits on a tab that is gone.
    ~WebTabDialogs() override;

    PageDialogPresenter *presenter() const { return m_presenter; }

    // The dialog shown for a page's request: titled with the origin of the frame that asked.
    static PageDialog dialogFor(Type type, const QString &message, const QString &defaultText, const QUrl &origin);

    // Takes a JavaScriptDialogRequest of Qt WebEngine and answers it once the person has;
    // `window` is the window the tab's page is drawn in, if any.
    void ask(QObject *request, QObject *window);

private:
    PageDialogPresenter *m_presenter;
};
