#pragma once

// What every list store of per-server entries shares apart from its entry type: its file, its
// change signal, and reading and writing the file's one JSON array. See ServerItemStore.

#include "core/PersistedFile.h"

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>

class QLoggingCategory;

class ItemStoreBase : public QObject {
    Q_OBJECT
public:
    QString url() const { return m_file.path(); }

Q_SIGNALS:
    void itemsChanged();

protected:
    // `what` names the entries in the log ("browser entries"); `category` is the area's.
    ItemStoreBase(QString url, const char *what, const QLoggingCategory &category, QObject *parent);

    // Hands each entry of the file's array to `take`. An entry `take` cannot read (it throws
    // DecodeError) is skipped and the others are kept; a file missing gives nothing, and one that
    // is no JSON array gives nothing. Either way a file that did not read whole is kept aside
    // before the first write replaces it, so nothing a later write drops is lost for good.
    void readEntries(const std::function<void(const QJsonValue &)> &take);
    // Writes the whole list; a failure is logged and the caller's list stays as it is.
    void writeEntries(const QJsonValue &list);

private:
    PersistedFile m_file;
    const char *m_what;
    const QLoggingCategory &m_category;
};
