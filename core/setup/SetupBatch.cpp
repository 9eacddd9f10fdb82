#include "core/setup/SetupBatch.h"

#include "core/ssh/RemoteScripts.h"

#include <QRandomGenerator>

#include <optional>

#include <utility>

namespace {

QByteArray randomBoundary()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return "vantle-step-" + bytes.toHex();
}

// Where step `index`'s part of `stream` ends: its text, and what follows the boundary's line
// ("<status>" on standard output, nothing on standard error). None when the stream has no end
// for that step from `from` on.
struct Part {
    QByteArray text;
    QByteArray rest;
    qsizetype next = 0;
};

std::optional<Part> partOf(const QByteArray &stream, qsizetype from, const QByteArray &boundary, qsizetype index, bool withStatus)
{
    const QByteArray marker = '\n' + boundary + ' ' + QByteArray::number(index) + (withStatus ? " " : "\n");
    const qsizetype at = stream.indexOf(marker, from);
    if (at < 0)
        return std::nullopt;
    Part part;
    part.text = stream.mid(from, at - from);
    qsizetype after = at + marker.size();
    if (withStatus) {
        const qsizetype end = stream.indexOf('\n', after);
        if (end < 0)
            return std::nullopt;
        part.rest = stream.mid(after, end - after);
        after = end + 1;
    }
    part.next = after;
    return part;
}

} // namespace

SetupBatch::SetupBatch() : m_boundary(randomBoundary()) {}

SetupBatch::SetupBatch(QByteArray boundary) : m_boundary(std::move(boundary)) {}

void SetupBatch::add(const QString &command, bool takesInput)
{
    m_steps << Step{command, takesInput};
}

QString SetupBatch::command() const
{
    // The boundary is read from standard input (one byte at a time, as `read` does, so what
    // follows it stays for the step that takes it) into a variable the steps do not inherit.
    QByteArray script = R"SH(IFS= read -r b || exit 90
step() {
  n=$1; shift
  "$@"; s=$?
  printf '\n%s %s %s\n' "$b" "$n" "$s"
  printf '\n%s %s\n' "$b" "$n" >&2
  [ "$s" -eq 0 ] || exit "$s"
}
)SH";
    for (qsizetype i = 0; i < m_steps.size(); ++i)
        script += "step " + QByteArray::number(i) + " sh -c " + remote::shellQuote(m_steps[i].command)
            + (m_steps[i].takesInput ? "\n" : " </dev/null\n");
    script += "exit 0\n";
    return QStringLiteral("sh -c ") + QString::fromUtf8(remote::shellQuote(QString::fromUtf8(script)));
}

QByteArray SetupBatch::input(const QByteArray &payload) const
{
    return m_boundary + '\n' + payload;
}

QList<CommandResult> SetupBatch::results(const CommandResult &whole) const
{
    QList<CommandResult> out;
    qsizetype outAt = 0, errAt = 0;
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        const std::optional<Part> stdOut = partOf(whole.stdOut, outAt, m_boundary, i, true);
        const std::optional<Part> stdErr = stdOut ? partOf(whole.stdErr, errAt, m_boundary, i, false) : std::nullopt;
        bool ok = false;
        const int status = stdOut ? stdOut->rest.toInt(&ok) : -1;
        if (!stdOut || !stdErr || !ok) {
            // The batch stopped inside this step: what is left is its output.
            out << CommandResult{whole.exitStatus == 0 ? -1 : whole.exitStatus, whole.stdOut.mid(outAt), whole.stdErr.mid(errAt)};
            break;
        }
        out << CommandResult{status, stdOut->text, stdErr->text};
        outAt = stdOut->next;
        errAt = stdErr->next;
        if (status != 0)
            break;
    }
    return out;
}
