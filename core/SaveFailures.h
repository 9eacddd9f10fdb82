#pragma once

// Where a failed save of the app's own files is told: every store writes through
// writeFileAtomically, which reports here when a file could not be replaced (the old one is kept),
// and the app shows it to the person. Reports may come from any thread; the signal reaches
// receivers on their own thread.

#include <QObject>
#include <QString>

class QSaveFile;

class SaveFailures : public QObject {
    Q_OBJECT

public:
    static SaveFailures &shared();

    static void report(const QString &fileName, const QString &reason);

Q_SIGNALS:
    // `fileName` is the file's name without its folder; `reason` the system's words.
    void failed(const QString &fileName, const QString &reason);

private:
    using QObject::QObject;
};

// Finishes a QSaveFile that has all its data: flushes it, makes the system write it to the disk,
// and only then moves it into place. A flush or sync that fails (a full disk, a quota) cancels the
// write and leaves the file it would replace as it was: QSaveFile::commit() alone does not notice
// a failed flush of what it still buffers. False with the reason in `reason` on failure.
bool commitSaveFile(QSaveFile &file, QString *reason = nullptr);
