#pragma once

// FolderPicker: the model of the sheet that chooses a folder on a server. It lists the folder's
// sub-folders (not the hidden ones) over the connection's SSH session; the person opens a folder, goes up, or types a
// path; "Choose" hands over the shown folder.

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class ServerConnection;
struct CommandResult;

// A server folder and the names of the folders in it.
struct RemoteFolderList {
    QString path;
    QStringList folders;
    bool operator==(const RemoteFolderList &) const = default;
};

class FolderPicker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool forFiles READ forFiles CONSTANT)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY typedChanged)
    Q_PROPERTY(QStringList folders READ folders NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY changed)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY changed)

public:
    using Lister = std::function<QCoro::Task<RemoteFolderList>(QString path)>;

    FolderPicker(Lister lister, QString title, bool forFiles, QString start, QObject *parent = nullptr);
    // Lists over the connection's SSH session as it is when each listing starts.
    static Lister listerFor(ServerConnection &connection);

    const QString &title() const { return m_title; }
    bool forFiles() const { return m_forFiles; }
    const QString &path() const { return m_path; }
    const QString &typed() const { return m_typed; }
    void setTyped(const QString &value);
    const QStringList &folders() const { return m_folders; }
    bool loading() const { return m_loading; }
    const QString &problem() const { return m_problem; }
    bool canGoUp() const;
    // A listed folder is shown and no listing runs.
    bool canChoose() const { return m_listed && !m_loading && m_problem.isEmpty(); }

    // Lists the starting folder.
    Q_INVOKABLE void start() { list(m_typed); }
    // Lists a sub-folder of the shown folder.
    Q_INVOKABLE void open(const QString &folder);
    Q_INVOKABLE void goUp();
    // Lists the typed path (one without "/" or "~" under the shown folder).
    Q_INVOKABLE void goTyped();
    // "Choose": reports the shown folder.
    Q_INVOKABLE void choose();

    // The answer of the subfolder listing of `path`: its folders, without hidden ones, in the file
    // manager's order. Throws CoreError::failed with the sentence for a path that is no folder
    // (status 2) or that could not be opened.
    static RemoteFolderList readSubfolders(const QString &path, const CommandResult &result);

    // The parent of a server path ("/" stays "/").
    static QString parentOf(const QString &path);
    // A sub-folder's path.
    static QString childOf(const QString &path, const QString &folder);

Q_SIGNALS:
    void changed();
    void typedChanged();
    void chosen(const QString &path);

private:
    void list(const QString &path);

    Lister m_lister;
    QString m_title;
    bool m_forFiles = false;
    QString m_path;
    QString m_typed;
    QStringList m_folders;
    bool m_loading = false;
    // The shown folder came from a listing (not only from the starting path).
    bool m_listed = false;
    QString m_problem;
    // Only the latest listing's answer is shown.
    quint64 m_generation = 0;
};
