#pragma once

// The one-row banner of the main window's sidebar that offers a suggested update, or, after this
// machine ran an update, says "Updated to" the new version for 10 s: which row shows, its symbol
// and text, whether it offers "Update", and what its buttons do. The note's 10 s start when the
// note comes on screen and run on the clock that counts suspend; the note is cleared when they
// have passed or when the row leaves the screen, whichever comes first. Main thread.

#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class AppStatus;

class UpdateBanner : public QObject {
    Q_OBJECT
public:
    enum class Row { none, update, note };
    Q_ENUM(Row)

    // How long the "Updated to" note stays.
    static constexpr double noteSeconds = 10;

    explicit UpdateBanner(AppStatus &status, QObject *parent = nullptr);
    ~UpdateBanner() override;

    // Opens an address in the desktop; whether it was taken.
    std::function<bool(const QUrl &)> openURL;

    // The update row wins when both a banner text and a note are due.
    Row row() const;
    QString symbol() const;
    QString text() const;
    // "Update" is offered on the update row while there is somewhere to send the person.
    bool offersUpdate() const;

    // The row came on screen or left it.
    void setShown(bool shown);
    bool shown() const { return m_shown; }
    bool noteWaiting() const { return m_note.has_value(); }

    // "Update": hands the request to the update framework, else opens the update's addresses.
    void update();
    // "Not Now": the update row is dismissed for its version; the note is cleared.
    void close();

Q_SIGNALS:
    void changed();

private:
    void follow();
    void stopNote(bool clear);

    QPointer<AppStatus> m_status;
    bool m_shown = false;
    std::optional<TaskHandle> m_note;
};
