/*
 * Gives QML stateless helpers for transfers and dragged or local files. The transfer texts come
 * from pane_words and are empty for a null transfer, so a row whose transfer is gone can still
 * bind to them.
 */
#include "files/views/FilesWords.h"

#include "files/Transfer.h"
#include "files/FileClipboard.h"
#include "files/views/PaneCommands.h"
#include "files/views/PaneWords.h"

#include <QDesktopServices>
#include <QGuiApplication>

QString FilesWords::transferDetail(Transfer *transfer)
{
    return transfer ? pane_words::transferDetail(*transfer) : QString();
}

QString FilesWords::transferSymbol(Transfer *transfer)
{
    return transfer ? pane_words::transferSymbol(*transfer) : QString();
}

QString FilesWords::transferTint(Transfer *transfer)
{
    return transfer ? pane_words::transferTint(*transfer) : QString();
}

QString FilesWords::transferNote(Transfer *transfer)
{
    return transfer ? pane_words::transferNote(*transfer) : QString();
}

QString FilesWords::fileReferenceType()
{
    // The leading colons reach the free function; without them this method would call itself.
    return ::fileReferenceType();
}

bool FilesWords::altHeld()
{
    // Asks for the keys' state at this moment, not the state at the last event received.
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

void FilesWords::openLocal(const QUrl &url)
{
    // URLs that aren't local files are ignored, so this can't open a web page.
    if (url.isLocalFile())
        QDesktopServices::openUrl(url);
}

void FilesWords::revealLocal(const QUrl &url)
{
    if (url.isLocalFile())
        PaneCommands::revealLocalFile(url.toLocalFile());
}

QString FilesWords::fileNameOf(const QUrl &url)
{
    return url.isLocalFile() ? fileName(url.toLocalFile()) : QString();
}
