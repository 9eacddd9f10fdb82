#pragma once

// What a code block card shows, from its code and fence: the clipped code, the language, the
// caption, the command it offers to run and where (asking first when that is another server than
// the chat's), whether its lines wrap, and the geometry of its header.

#include "chat/reply/CodeBlockLayout.h"
#include "chat/reply/MarkdownText.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class TranscriptContext;
Q_MOC_INCLUDE("chat/transcript/views/TranscriptContext.h")

class CodeBlockData : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY inputsChanged)
    // The code as a reply's data hands it on: a string, or a MarkdownText, which reaches the block
    // without a copy in the script engine.
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY inputsChanged)
    // The fence's whole info string.
    Q_PROPERTY(QString info READ info WRITE setInfo NOTIFY inputsChanged)
    Q_PROPERTY(bool keepTail READ keepTail WRITE setKeepTail NOTIFY inputsChanged)
    Q_PROPERTY(int maxLines READ maxLines WRITE setMaxLines NOTIFY inputsChanged)
    Q_PROPERTY(int maxBytes READ maxBytes WRITE setMaxBytes NOTIFY inputsChanged)
    Q_PROPERTY(TranscriptContext *context READ context WRITE setContext NOTIFY inputsChanged)

    Q_PROPERTY(QString shown READ shown NOTIFY changed)
    Q_PROPERTY(int totalLines READ totalLines NOTIFY changed)
    Q_PROPERTY(int hiddenLines READ hiddenLines NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(bool plainText READ plainText NOTIFY changed)
    // Run in Terminal: offered inside a chat for a command; its title, target and confirmation.
    Q_PROPERTY(bool canRun READ canRun NOTIFY changed)
    Q_PROPERTY(QString command READ command NOTIFY changed)
    // "Run in Terminal", "Show Terminal" once the command went into a terminal that still lives,
    // or "Run in Terminal on <server>"; its help; off while a run opens its terminal.
    Q_PROPERTY(QString runTitle READ runTitle NOTIFY runChanged)
    Q_PROPERTY(QString runHelp READ runHelp NOTIFY runChanged)
    Q_PROPERTY(bool runEnabled READ runEnabled NOTIFY runChanged)
    Q_PROPERTY(QString targetServerID READ targetServerID NOTIFY changed)
    Q_PROPERTY(bool runNeedsConfirmation READ runNeedsConfirmation NOTIFY changed)
    Q_PROPERTY(QString confirmationTitle READ confirmationTitle NOTIFY changed)
    Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY changed)

public:
    explicit CodeBlockData(QObject *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    QVariant source() const { return m_code; }
    void setSource(const QVariant &source) { setCode(MarkdownText::from(source)); }
    QString info() const { return m_info; }
    void setInfo(const QString &info);
    bool keepTail() const { return m_keepTail; }
    void setKeepTail(bool tail);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    int maxBytes() const { return m_maxBytes; }
    void setMaxBytes(int bytes);
    TranscriptContext *context() const { return m_context; }
    void setContext(TranscriptContext *context);

    QString shown() const { return m_layout.clip.shown; }
    int totalLines() const { return int(m_layout.clip.totalLines); }
    int hiddenLines() const { return int(m_layout.clip.hiddenLines); }
    QString language() const { return m_layout.language.value_or(QString()); }
    QString caption() const { return m_layout.caption.value_or(QString()); }
    bool plainText() const { return m_layout.plainText; }
    bool canRun() const;
    QString command() const { return m_layout.command.value_or(QString()); }
    QString runTitle() const { return run().buttonTitle(); }
    QString runHelp() const { return run().help(); }
    bool runEnabled() const;
    QString targetServerID() const;
    bool runNeedsConfirmation() const { return run().needsConfirmation(); }
    QString confirmationTitle() const { return run().confirmationTitle(); }
    QString confirmationMessage() const { return run().confirmationMessage(); }

    // Whether the header's buttons show their icons alone at this header width.
    Q_INVOKABLE bool iconsOnly(double headerWidth) const;
    // Clears the clipboard and puts the whole code on it.
    Q_INVOKABLE void copy() const;
    // Types the command into the terminal beside the chat (after the confirmation the view asks
    // for, when the command runs on another server).
    Q_INVOKABLE void runCommand() const;

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void runChanged();

private:
    void rebuild();
    RunInTerminal run() const;

    QString m_code, m_info;
    bool m_keepTail = false;
    int m_maxLines = 200, m_maxBytes = 16000;
    QPointer<TranscriptContext> m_context;
    QMetaObject::Connection m_serversConnection, m_runConnection;
    CodeBlockLayout m_layout;
};
