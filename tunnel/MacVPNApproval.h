#pragma once

// Where getting the VPN allowed stands: the tunnel helper installed with its one right, or why
// not; each state's title heads the approval card and is the text of a refused start. The steps
// the card walks the person through. The name is the Mac's, whose VPN needs the person's
// approval in System Settings; on Linux the approval is installing the helper with its one right
// through pkexec, and notInApplications means the app's own copy of the helper is missing.

#include <QList>
#include <QString>

namespace MacVPNApproval {

struct State {
    enum class Kind { starting, needsApproval, ready, notInApplications, denied, restartNeeded, configurationDenied, failed };
    Kind kind = Kind::starting;
    QString text; // failed only

    static State of(Kind kind) { return {kind, {}}; }
    static State failed(QString text) { return {Kind::failed, std::move(text)}; }
    bool is(Kind k) const { return kind == k; }
    QString title() const;
    // The case's name ("ready", "failed: <text>"), for the log.
    QString name() const;
    bool operator==(const State &other) const { return kind == other.kind && (kind != Kind::failed || text == other.text); }
};

struct Step {
    int id = 0;
    QString text;
};
// The four steps, in order; `command` is the one that installs the helper by hand, `folder` where
// the installed helper is (the package's own folder, or /usr/local/libexec/vantle).
QList<Step> steps(const QString &command, const QString &folder);

} // namespace MacVPNApproval
