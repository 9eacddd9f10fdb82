#pragma once

// The join question over the sheets that bring an account onto this computer: up while the
// account engine waits for the answer, titled with the last question even as it closes. A sheet
// that goes while a question waits answers it no.

#include <QObject>
#include <QPointer>
#include <QString>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class JoinQuestionPrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    explicit JoinQuestionPrompt(QObject *parent = nullptr) : QObject(parent) {}
    ~JoinQuestionPrompt() override;

    AppModel *app() const;
    void setApp(AppModel *app);
    bool asking() const;
    const QString &text() const { return m_text; }

    Q_INVOKABLE void answer(bool add);

Q_SIGNALS:
    void changed();

private:
    void follow();

    QPointer<AppModel> m_app;
    QString m_text;
};
