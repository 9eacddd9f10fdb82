#pragma once

// The information sheet of one listed entry: where it is, its kind, size and date, its permission
// bits as nine checkboxes (read-only in an administrator listing), and, for an entry on a server
// (not a Windows one) whose owner and group are known, the owner and group with their pickers.
// Done applies the permission bits, then the owner change (confirmed first when it reaches
// everything inside, finished through the administrator sheet when sudo is needed).

#include "files/FileItem.h"
#include "files/FileLocation.h"
#include "files/OwnershipEditor.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class AdminSheetModel;
class FilePane;
class FilesApp;
Q_MOC_INCLUDE("files/views/AdminSheetModel.h")

class FileInfoModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the pane's commands")

    Q_PROPERTY(QString title READ title CONSTANT)
    // [{label, value}]: Where, Kind, Size, Modified.
    Q_PROPERTY(QVariantList facts READ facts CONSTANT)
    Q_PROPERTY(bool hasPermissions READ hasPermissions CONSTANT)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
    Q_PROPERTY(int mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString modeText READ modeText NOTIFY modeChanged)
    Q_PROPERTY(OwnershipEditor *owners READ owners CONSTANT)
    Q_PROPERTY(QString ownerName READ ownerName NOTIFY ownersChanged)
    Q_PROPERTY(QString groupName READ groupName NOTIFY ownersChanged)
    Q_PROPERTY(QString ownersFooter READ ownersFooter NOTIFY ownersChanged)
    Q_PROPERTY(bool offersRecursive READ offersRecursive CONSTANT)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(bool confirmingAll READ confirmingAll NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmationText READ confirmationText NOTIFY ownersChanged)
    Q_PROPERTY(AdminSheetModel *adminSheet READ adminSheet CONSTANT)

public:
    FileInfoModel(FileItem item, FileLocation location, bool readOnly, FilePane *pane, QPointer<FilesApp> app, bool windowsServer,
                  QObject *parent = nullptr);
    ~FileInfoModel() override;

    QString title() const { return m_item.name; }
    QVariantList facts() const;
    bool hasPermissions() const { return m_item.mode.has_value(); }
    bool readOnly() const { return m_readOnly; }
    int mode() const { return int(m_mode); }
    QString modeText() const;
    Q_INVOKABLE bool bit(int shift, int value) const;
    Q_INVOKABLE void setBit(int shift, int value, bool on);
    OwnershipEditor *owners() const { return m_owners; }
    QString ownerName() const;
    QString groupName() const;
    QString ownersFooter() const;
    bool offersRecursive() const { return m_item.isFolder && !m_item.isLink; }
    // The accounts of a picker ("users" or "groups") matching a search: [{name, id, chosen}].
    Q_INVOKABLE QVariantList accounts(const QString &kind, const QString &search) const;
    Q_INVOKABLE void choose(const QString &kind, int id);
    QString problem() const { return m_problem; }
    bool confirmingAll() const { return m_confirmingAll; }
    QString confirmationText() const;
    AdminSheetModel *adminSheet() const { return m_adminSheet; }

    // Done: asks first for a change of everything inside; else applies.
    Q_INVOKABLE void done();
    Q_INVOKABLE void changeAll();
    Q_INVOKABLE void cancelChangeAll();
    QCoro::Task<void> apply();

    // Accounts whose name holds the search (any letter case) or whose id starts with it.
    static QList<ServerAccount> matching(const QList<ServerAccount> &accounts, const QString &search);

Q_SIGNALS:
    void modeChanged();
    void ownersChanged();
    void problemChanged();
    void confirmingChanged();
    // The change is complete: the host lists again and the sheet goes.
    void finished();

private:
    void setProblem(const QString &problem);
    void ownerChangeFinished();

    FileItem m_item;
    FileLocation m_location;
    bool m_readOnly = false;
    QPointer<FilesApp> m_app;
    quint32 m_mode = 0;
    QPointer<OwnershipEditor> m_owners;
    QString m_problem;
    bool m_confirmingAll = false;
    bool m_counting = false;
    AdminSheetModel *m_adminSheet = nullptr;
};
