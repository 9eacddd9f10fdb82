/*
 * Turns a page's dialog request into a PageDialog, has the tab's presenter show it, and sends the
 * person's answer back as dialogAccept or dialogReject. dialogFor only builds the texts; ask reads
 * the request through its Qt properties and starts a task that waits for the answer. That task
 * holds the request, the presenter and the window weakly, so each of them may go while the
 * question is up.
 */
#include "browser/web/views/WebTabDialogs.h"

#include "core/TaskHandle.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>

WebTabDialogs::WebTabDialogs(QObject *parent) : QObject(parent), m_presenter(new PageDialogPresenter(this)) {}

WebTabDialogs::~WebTabDialogs()
{
    // Now, while the pages that wait are still there to be answered.
    delete m_presenter;
}

PageDialog WebTabDialogs::dialogFor(Type type, const QString &message, const QString &defaultText, const QUrl &origin)
{
    // QUrl reports port -1 when the address names none, which becomes 0 here; an explicit 8443
    // stays 8443.
    const QString title = pageOriginName({origin.host(), std::max(origin.port(), 0)});
    switch (type) {
    case Type::alert:
        return {PageDialog::Kind::alert, QString(), title, message};
    case Type::confirm:
        return {PageDialog::Kind::confirm, QString(), title, message};
    case Type::prompt:
        return {PageDialog::Kind::prompt, defaultText, title, message};
    case Type::beforeUnload:
        // The engine gives no text of the page's own here.
        return {PageDialog::Kind::leave, QString(), QCoreApplication::translate("WebTabDialogs", "Leave this page?"),
                QCoreApplication::translate("WebTabDialogs", "%1 asks you to stay: what you changed there may not be saved.")
                    .arg(title)};
    }
    return {};
}

void WebTabDialogs::ask(QObject *request, QObject *window)
{
    if (!request)
        return;
    // The QML engine must not collect the request while the person is still thinking. From here on
    // this code ends its life, with deleteLater once it is answered.
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    const int type = request->property("type").toInt();
    // An absent property reads as 0, an alert; -1 or 4 is rejected at once, so the page does not
    // wait for a dialog that cannot be built.
    if (type < int(Type::alert) || type > int(Type::beforeUnload)) {
        QMetaObject::invokeMethod(request, "dialogReject");
        request->deleteLater();
        return;
    }
    PageDialog dialog = dialogFor(Type(type), request->property("message").toString(),
                                  request->property("defaultText").toString(), request->property("securityOrigin").toUrl());
    QPointer<QObject> held(request);
    QPointer<PageDialogPresenter> presenter(m_presenter);
    QPointer<QObject> shownIn(window);
    startTask("answering a page's dialog", [held, presenter, shownIn, dialog](TaskHandle) -> QCoro::Task<void> {
        std::optional<QString> answer;
        if (presenter)
            answer = co_await presenter->present(dialog, shownIn.data());
        if (!held)
            co_return;
        // An empty text is still an answer: a prompt confirmed with nothing typed is accepted with
        // "". Only no answer at all, as when the presenter has gone, rejects.
        if (answer)
            QMetaObject::invokeMethod(held, "dialogAccept", Q_ARG(QString, *answer));
        else
            QMetaObject::invokeMethod(held, "dialogReject");
        held->deleteLater();
    });
}
