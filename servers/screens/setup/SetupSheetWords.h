#pragma once

// The Set Up sheet's texts and symbols that follow a rule: the symbol of a step, a result and an
// issue, the colour of a result, and the sentences built from counts and names.

#include <QString>

namespace SetupSheetWords {
// The symbol of a planned step, by its id.
QString stepSymbol(const QString &id);
// The symbol of a step's result and its colour ("green", "orange", "red" or "secondary"), by its status.
QString resultSymbol(const QString &status);
QString resultTint(const QString &status);
// The symbol of a problem set-up can't fix, by its kind.
QString issueSymbol(const QString &kind);

QString checkingText(const QString &serverName);
// The agents' and the plan's footers; with the account service chosen, they name it as the one
// change besides the agents' steps.
QString agentsFooter(const QString &serverName, bool withService);
QString planFooter(const QString &system, const QString &user, bool withService);
// The warning that an update ends the daemon's live terminals.
QString terminalsWarning(int terminals, const QString &serverName);
// The question asked before the daemon is replaced while chats work.
QString updateQuestionTitle(int workingChats, const QString &serverName);
QString updateQuestionMessage(int workingChats);
// What the ready phase says when the plan has no steps.
QString nothingToDo(const QString &serverName, bool issuesOrSandboxWarning);
QString passwordlessFooter(const QString &user);
QString adminFooter(const QString &user);
QString runLaterFooter(const QString &serverName);
QString closingFooter(const QString &serverName);
// Under the sudo password field: whether the password is kept after the run.
QString sudoFooter(bool keeps);
// Under the password field after sudo refused it.
QString retryFooter(bool savedForServer);
QString keysOfferFooter(const QString &serverName);
QString connectFooter(const QString &serverName);
} // namespace SetupSheetWords
