#pragma once

// The file chooser of a web page's file input: the page's request waits while the app's own open
// panel, attached to the tab's window, asks the person for files (or a folder, where the input
// takes one), its confirming button titled "Choose"; their choice, or none, goes back to the page.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class WebFileChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A tab's file chooser comes with the tab")
    // A page waits for files now: the panel shows while this is true.
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(bool multiple READ multiple NOTIFY changed)
    // The input takes a folder (its files are what the page gets).
    Q_PROPERTY(bool folders READ folders NOTIFY changed)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT)
    // The panel's title: what it chooses, and for which site.
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    // Qt WebEngine's file dialog modes, in its order.
    enum class Mode { open, openMultiple, uploadFolder, save };

    explicit WebFileChooser(QObject *parent = nullptr);
    // A page still waiting hears "cancel", so it never waits on a tab that is gone.
    ~WebFileChooser() override;

    bool isOpen() const { return m_request != nullptr; }
    bool multiple() const { return m_mode == Mode::openMultiple; }
    bool folders() const { return m_mode == Mode::uploadFolder; }
    QString acceptLabel() const;
    // "Choose a File to Upload", "Choose Files to Upload" or "Choose a Folder to Upload", with
    // " to " and the asking page's host (and port) where it has one.
    QString title() const;

    // Takes a FileDialogRequest of Qt WebEngine from the page at `page`. A request while another
    // waits is answered with cancel; a save request (the engine never makes one for a page)
    // likewise.
    void ask(QObject *request, const QUrl &page = {});
    // The person's choice: local files (a folder, for a folder input). Anything else is left out.
    Q_INVOKABLE void choose(const QList<QUrl> &chosen);
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    void finish();

    QPointer<QObject> m_request;
    Mode m_mode = Mode::open;
    QString m_site;
};
