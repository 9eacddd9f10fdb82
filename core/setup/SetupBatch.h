#pragma once

// Several set-up steps run one after another in one command on the server, each still with its
// own output and exit status. The steps run in order, each as `sh -c` of its own command with no
// standard input (but for the one step that takes the batch's input); the first that fails ends
// the batch, so the steps after it do not run in it.
//
// Each step's output on both streams is followed by a line holding the batch's boundary, the
// step's number and (on standard output) its exit status. The boundary is random for each batch
// and reaches the server on the command's standard input, not in its command line: a step's own
// output cannot know it, so nothing a step prints can end its own part early or speak for a step
// after it.

#include "core/ssh/SshTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

class SetupBatch {
public:
    SetupBatch();
    // A batch with a boundary of the caller's (tests): letters and digits only.
    explicit SetupBatch(QByteArray boundary);

    // Adds a step; `takesInput` gives it what follows the boundary on the batch's standard input
    // (at most one step does).
    void add(const QString &command, bool takesInput = false);
    qsizetype size() const { return m_steps.size(); }
    bool isEmpty() const { return m_steps.isEmpty(); }

    // The command that runs the batch, and its standard input with `payload` for the step that
    // takes it.
    QString command() const;
    QByteArray input(const QByteArray &payload = {}) const;

    // What each step ran to, in order, from the batch's result: every step that finished, up to
    // and with the first that failed. A step whose end the output does not show (the batch
    // stopped in it) comes last with the rest of the output and the batch's own status; the
    // steps after it are missing.
    QList<CommandResult> results(const CommandResult &whole) const;

private:
    struct Step {
        QString command;
        bool takesInput = false;
    };
    QByteArray m_boundary;
    QList<Step> m_steps;
};
