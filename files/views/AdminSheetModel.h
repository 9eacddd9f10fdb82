#pragma once

// The administrator password sheet of one request: the pane's question (a folder to list or a
// file to read) or an owner change of the information sheet. It makes the request when asked,
// tries sudo without a password first, words the sheet (title, explanation, button), and hands
// the result to the pane, the owner editor or the document that asked. The typed password lives only in the request and is
// wiped when the sheet goes; it reaches sudo on its standard input, never a command line or a log.
// Afterwards it shows a file read that way read-only.

#include "files/AdminOpening.h"
#include "files/FilePane.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class FilesApp;
Q_MOC_INCLUDE("files/AdminOpening.h")

class AdminSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The pane whose questions the sheet answers.
    Q_PROPERTY(FilePane *pane READ pane WRITE setPane NOTIFY paneChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY openingChanged)
    Q_PROPERTY(AdminOpening *opening READ opening NOTIFY openingChanged)
    Q_PROPERTY(QString title READ title NOTIFY openingChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY openingChanged)
    Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY openingChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY openingChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY stateChanged)
    // The file read as administrator, shown read-only once the password sheet has gone.
    Q_PROPERTY(bool previewShown READ previewShown NOTIFY previewChanged)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY previewChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewChanged)

public:
    explicit AdminSheetModel(QObject *parent = nullptr);
    ~AdminSheetModel() override;

    FilePane *pane() const { return m_pane; }
    void setPane(FilePane *pane);
    // An owner change (chown) for the information sheet; `finished` when sudo made it.
    void askChange(const QString &path, const QUuid &serverID, const AdminTarget &target, QPointer<FilesApp> app,
                   std::function<void()> finished);
    // A file read for another view (a browser document); `read` gets its bytes once sudo gave them.
    void askRead(const QString &path, const QUuid &serverID, QPointer<FilesApp> app,
                 std::function<void(const QByteArray &)> read);
    // A file read for a chat (a reply's file card): what sudo gave opens beside the chat as a
    // document that shows it, kept in memory only (`openReadBeside`).
    void askReadBeside(const QString &path, const QUuid &serverID, const QString &chatID, QPointer<FilesApp> app);
    static void openReadBeside(FilesApp &app, const QUuid &serverID, const QString &chatID, const QString &path,
                               const QByteArray &contents);

    bool shown() const { return m_opening != nullptr; }
    AdminOpening *opening() const { return m_opening; }
    QString title() const;
    QString explanation() const;
    QString fieldLabel() const;
    QString confirmTitle() const;
    bool canSubmit() const;
    bool submitting() const;

    Q_INVOKABLE void submit();
    // Closes the sheet (Cancel, Escape, or after the request succeeded).
    Q_INVOKABLE void close();

    bool previewShown() const;
    QString previewTitle() const;
    QString previewText() const;
    Q_INVOKABLE void closePreview();

Q_SIGNALS:
    void paneChanged();
    void openingChanged();
    void stateChanged();
    void previewChanged();

private:
    void paneAsked();
    void open(AdminOpening *opening, std::function<void(const QByteArray &, const std::optional<QString> &)> opened);
    void checkDone();

    QPointer<FilePane> m_pane;
    QList<QMetaObject::Connection> m_watches;
    QPointer<AdminOpening> m_opening;
    std::function<void(const QByteArray &, const std::optional<QString> &)> m_opened;
    bool m_handled = false;
};
