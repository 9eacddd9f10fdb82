#pragma once

// What every account sheet holds: the app model it acts on, whether its account call runs and
// the sentence of the last failure. A call runs as one main-thread task the sheet does not keep:
// closing the sheet leaves it running, and only its writes to the gone sheet are lost.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")
class SyncService;

class AccountForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // The notice after this device was removed elsewhere; empty when none is stored.
    Q_PROPERTY(QString removedNotice READ removedNotice NOTIFY changed)

public:
    explicit AccountForm(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    bool working() const { return m_working; }
    const QString &problem() const { return m_problem; }
    QString removedNotice() const;
    // The notice has been on screen: it goes for good.
    Q_INVOKABLE void dismissRemovedNotice();

Q_SIGNALS:
    void appChanged();
    void changed();
    // The sheet's work is done (or there is none to do): its owner closes it.
    void closeRequested();

protected:
    SyncService *sync() const;
    // Sets working and clears the problem, then runs `body` (handed this form while it lives, else
    // null). A failure becomes the problem in the words `wording` gives it (a cancellation leaves
    // the problem as it was); working ends with the task.
    using Body = std::function<QCoro::Task<void>(QPointer<AccountForm>)>;
    void run(const char *what, Body body, std::function<QString(const std::exception_ptr &)> wording);
    void setProblem(const QString &problem);
    virtual void appSet() {}

private:
    QPointer<AppModel> m_app;
    bool m_working = false;
    QString m_problem;
};
