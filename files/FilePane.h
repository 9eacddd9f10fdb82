#pragma once

// One pane of a files view: one folder of this computer or of a saved server, listed under a
// deadline, with what the pane shows (hidden names, order, selection), how a failure becomes one
// sentence or alert, administrator mode (listing and reading through sudo, left for every pane
// when the screen locks), and the operations that change items: open beside a chat, rename, new
// folder, delete. Main thread only; operations never throw to the view.

#include "files/AdminTypes.h"
#include "files/FileItem.h"
#include "files/FileLocation.h"
#include "files/FilesItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class FilesApp;
class TaskHandle;

// One failure a pane shows as an alert: a title naming the operation and the item, and the
// error's wording with a capital first letter and a final full stop.
struct FileFailure {
    QUuid id;
    QString title;
    QString message;

    static FileFailure make(const QString &title, const std::exception_ptr &error);
    bool operator==(const FileFailure &) const = default;
};

class FilePane : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)
    Q_PROPERTY(QString folderName READ folderNameText NOTIFY pathChanged)
    Q_PROPERTY(bool onServer READ onServer NOTIFY locationChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY itemsChanged)
    Q_PROPERTY(QStringList selection READ selectionList WRITE setSelectionList NOTIFY selectionChanged)
    Q_PROPERTY(bool showHidden READ showHidden WRITE setShowHidden NOTIFY itemsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(bool needsAccess READ needsAccess NOTIFY problemChanged)
    Q_PROPERTY(bool inAdminMode READ inAdminMode NOTIFY adminChanged)
    Q_PROPERTY(bool listedAsAdmin READ listedAsAdmin NOTIFY adminChanged)
    Q_PROPERTY(bool offersAdmin READ offersAdmin NOTIFY problemChanged)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY failureChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureChanged)
    Q_PROPERTY(QString renaming READ renamingText NOTIFY renamingChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY renamingChanged)

public:
    static constexpr double listingDeadline = 20;
    static constexpr double waitingNoticeDelay = 1.5;
    static inline const QString adminPhrase = QStringLiteral("only an administrator can open ");

    FilePane(FileLocation location, QPointer<FilesApp> app, QObject *parent = nullptr);
    ~FilePane() override;

    // ---- State (observed) ----
    const FileLocation &location() const { return m_location; }
    bool onServer() const { return !m_location.isThisDevice(); }
    const QString &path() const { return m_path; }
    const QList<FileItem> &items() const { return m_items; }
    const QSet<QString> &selection() const { return m_selection; }
    void setSelection(QSet<QString> selection);
    QStringList selectionList() const { return QStringList(m_selection.begin(), m_selection.end()); }
    void setSelectionList(const QStringList &paths) { setSelection(QSet<QString>(paths.begin(), paths.end())); }
    std::optional<FileItem> showingInfo;
    QList<FileItem> deleting;
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool value);
    bool loading() const { return m_loading; }
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }
    bool needsAccess() const { return m_needsAccess; }
    const std::optional<PaneAdmin> &admin() const { return m_admin; }
    bool inAdminMode() const { return m_admin.has_value(); }
    bool listedAsAdmin() const { return m_listedAsAdmin; }
    const std::optional<AdminAsk> &askingAdmin() const { return m_askingAdmin; }
    void setAskingAdmin(std::optional<AdminAsk> ask);
    const std::optional<AdminPreview> &adminPreview() const { return m_adminPreview; }
    void setAdminPreview(std::optional<AdminPreview> preview);
    // A preview made while the password sheet closes; its presenter moves it into adminPreview.
    std::optional<AdminPreview> pendingPreview;
    const std::optional<FileFailure> &failure() const { return m_failure; }
    QString failureTitle() const { return m_failure ? m_failure->title : QString(); }
    QString failureMessage() const { return m_failure ? m_failure->message : QString(); }
    Q_INVOKABLE void dismissFailure() { setFailure(std::nullopt); }
    const std::optional<QString> &renaming() const { return m_renaming; }
    QString renamingText() const { return m_renaming.value_or(QString()); }
    void setRenaming(std::optional<QString> path);
    const QString &newName() const { return m_newName; }
    void setNewName(const QString &name);
    const std::optional<FileSort> &sort() const { return m_sort; }
    // Another order reports the pane's place.
    void setSort(std::optional<FileSort> sort);
    // Told the pane's place after each successful listing and each change of order.
    std::function<void(const FilesPlace &)> onMove = [](const FilesPlace &) {};
    int loads() const { return m_loads; }
    const QPointer<FilesApp> &filesApp() const { return m_app; }

    // ---- Derived ----
    QList<FileItem> visibleItems() const;
    QList<FileItem> shownItems() const;
    QList<FileItem> selectedItems() const;
    std::optional<QString> folderName() const;
    QString folderNameText() const { return folderName().value_or(QString()); }
    FilesPlace place() const;
    bool canUseSudo() const;
    bool offersAdmin() const;
    QVariantList rows() const;
    // A server path as the pane lists it: a drive path (C:\Users) becomes /C:/Users; then
    // normalized. This computer's paths are only normalized.
    QString serverPath(const QString &path) const;
    // The sentence of a listing that outlived its deadline.
    QString missedText(const QString &target) const;

    // ---- Listing ----
    QCoro::Task<void> go(std::optional<QString> to, bool home);
    QCoro::Task<void> reload();
    // Nothing while a listing runs.
    QCoro::Task<void> refresh();
    QCoro::Task<void> goTo(QString typed);
    QCoro::Task<void> show(FileLocation location, std::optional<QString> path);

    // ---- Administrator mode ----
    void leaveAdmin(bool relist);
    Q_INVOKABLE void askAdminForFolder();
    // The password sheet's result: enters administrator mode and shows what was read.
    void adminOpened(const AdminAsk &ask, const QByteArray &contents, const std::optional<QString> &password);
    // Opens a server file through sudo when only an administrator may read it; else calls `then`.
    QCoro::Task<void> open(FileItem item, std::function<void()> then);
    // The file's bytes through sudo; none after a failure (which the pane shows).
    QCoro::Task<std::optional<QByteArray>> adminRead(FileItem item);
    void fail(const QString &title, const QString &message);

    // ---- Changing items ----
    // Opens the file as a document tab beside the chat (`chatID` on `chatServerID`).
    QCoro::Task<void> openBeside(FileItem item, QString chatID, QUuid chatServerID);
    QCoro::Task<void> commitRename();
    QCoro::Task<std::optional<QString>> newFolder(QString name);
    QCoro::Task<void> remove(QList<FileItem> items);

    // QML: the same, started and not awaited.
    Q_INVOKABLE void start() { runDetached(go(std::nullopt, true)); }
    Q_INVOKABLE void goToPath(const QString &path) { runDetached(go(path, false)); }
    Q_INVOKABLE void goToTyped(const QString &typed) { runDetached(goTo(typed)); }
    Q_INVOKABLE void tryAgain() { runDetached(refresh()); }
    Q_INVOKABLE void leaveAdminMode() { leaveAdmin(true); }
    Q_INVOKABLE void makeNewFolder() { runDetached(newFolderTask()); }
    Q_INVOKABLE void rename(const QString &path, const QString &name);
    Q_INVOKABLE void deleteSelection() { runDetached(remove(selectedItems())); }

Q_SIGNALS:
    void locationChanged();
    void pathChanged();
    void itemsChanged();
    void selectionChanged();
    void loadingChanged();
    void problemChanged();
    void adminChanged();
    void failureChanged();
    void renamingChanged();
    void sortChanged();
    void previewChanged();

private:
    struct Listing {
        QString path;
        QList<FileItem> items;
        bool asAdmin = false;
    };
    QCoro::Task<Listing> listStep(QString target, FileLocation location, int load);
    // What has come of a long folder's listing so far, shown while the rest comes when the pane
    // goes to another folder (a folder listed again keeps its rows until the whole has come).
    void showSoFar(int load, const QString &folder, QList<FileItem> items);
    QCoro::Task<Listing> adminListing(QString folder, std::exception_ptr plain);
    void apply(const Listing &listing);
    void applyFailure(const QString &target, const std::exception_ptr &error);
    void setItems(QList<FileItem> items);
    void setPath(const QString &path);
    void setLoading(bool value);
    void setProblem(std::optional<QString> problem, bool needsAccess);
    void setListedAsAdmin(bool value);
    void setAdmin(std::optional<PaneAdmin> admin);
    void setFailure(std::optional<FileFailure> failure);
    void waitingNotice(int load, const QString &target);
    void cancelNotice();
    void storePreview(const FileItem &item, const QByteArray &bytes, bool pending);
    QCoro::Task<void> newFolderTask();
    static void runDetached(QCoro::Task<void> task);
    template <typename T>
    static void runDetached(QCoro::Task<T> task);

    QPointer<FilesApp> m_app;
    FileLocation m_location;
    QString m_path;
    QList<FileItem> m_items;
    QSet<QString> m_selection;
    bool m_showHidden = false;
    bool m_loading = false;
    // A refresh came while a listing was under way.
    bool m_refreshAfter = false;
    std::optional<QString> m_problem;
    bool m_needsAccess = false;
    std::optional<PaneAdmin> m_admin;
    bool m_listedAsAdmin = false;
    std::optional<AdminAsk> m_askingAdmin;
    std::optional<AdminPreview> m_adminPreview;
    std::optional<FileFailure> m_failure;
    std::optional<QString> m_renaming;
    QString m_newName;
    std::optional<FileSort> m_sort;
    int m_loads = 0;
    // The load whose rows so far are shown.
    int m_shownSoFar = 0;
    std::unique_ptr<TaskHandle> m_notice;
};
