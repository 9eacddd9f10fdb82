/*
 * Carries one terminal's output to its screens, and typed bytes and grid sizes back, over either
 * an SSH shell or a daemon connection. With a shell, a read loop passes chunks to show(), and a
 * bounded history fills new screens. With a daemon, attach() fetches a replay and sets `expected`,
 * the next stream offset, by which receive() drops repeats and notices gaps; output that comes
 * while not attached waits in `early`. Coroutines that use the model again after a wait check a
 * QPointer first, since it may have been destroyed meanwhile. Sign-in terminals also have their
 * output searched for a link.
 */
#include "terminal/TerminalModel.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/ssh/SshTerminal.h"
#include "connection/wire/DaemonMethods.h"
#include "terminal/TerminalConnection.h"
#include "servers/ConnectionErrors.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>
#include <utility>

namespace {
// Standard Base64; text that does not decode counts as no bytes.
QByteArray decodeBase64(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return {};
    return decoded.decoded;
}
} // namespace

TerminalModel::TerminalModel(TerminalInfo info, TerminalConnection *owner, std::shared_ptr<SshTerminal> shell, QObject *parent)
    : QObject(parent), backend{std::move(shell)}, connection(owner), m_info(std::move(info))
{
    if (backend.isSsh())
        startReading();
}

TerminalModel::~TerminalModel()
{
    if (readTask)
        readTask->cancel();
    pendingResize.cancel();
    pendingLayout.cancel();
}

void TerminalModel::setInfo(const TerminalInfo &value)
{
    if (m_info == value)
        return;
    m_info = value;
    Q_EMIT infoChanged();
}

void TerminalModel::setProblem(const std::optional<QString> &value)
{
    if (m_problem == value)
        return;
    m_problem = value;
    Q_EMIT problemChanged();
}

void TerminalModel::setFocusRequested(bool value)
{
    if (m_focusRequested == value)
        return;
    m_focusRequested = value;
    Q_EMIT focusRequestedChanged();
}

// Has three answers: none without a screen, false while the first screen has no view, and
// otherwise the mode last seen in the output. type() treats none as off, so the snippet is then
// typed without bracketed paste.
std::optional<bool> TerminalModel::bracketedPaste() const
{
    TerminalScreenSink *first = firstScreen();
    if (!first)
        return std::nullopt;
    if (!first->hasView())
        return false;
    return m_modes.bracketedPaste();
}

void TerminalModel::type(const Snippet &snippet, const SnippetValues &values)
{
    send(snippet.typed(values, bracketedPaste().value_or(false)));
}

void TerminalModel::send(const QByteArray &bytes)
{
    if (bytes.isEmpty() || m_info.isEnded())
        return;
    // Bytes join a buffer that a single task drains, which keeps them in order. If "s" and a
    // newline are sent while "l" is being written, they leave together as the next block.
    // `writing` is set before the task starts so that a second send() cannot start another.
    unsent += bytes;
    if (writing)
        return;
    writing = true;
    QPointer<TerminalModel> self(this);
    startTask("writing to a terminal", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->writeUnsent();
    });
}

QCoro::Task<void> TerminalModel::writeUnsent()
{
    QPointer<TerminalModel> self(this);
    // This copy keeps the shell alive while a write waits, even if the model goes.
    const auto shell = backend.shell;
    for (;;) {
        if (!self)
            co_return;
        if (unsent.isEmpty()) {
            writing = false;
            co_return;
        }
        // The buffer is emptied before the wait, so whatever send() adds meanwhile forms the next
        // block and nothing goes out twice. A block that fails is not put back.
        const QByteArray block = std::exchange(unsent, QByteArray());
        if (shell) {
            try {
                co_await shell->write(block);
            } catch (const std::exception &error) {
                // The read loop sees the shell end; the next block tries again.
                qCInfo(lcTerminal, "writing to a shell failed: %s", qUtf8Printable(errorText(error)));
            }
            continue;
        }
        QPointer<TerminalConnection> owner = connection;
        if (!owner)
            continue; // no connection: the block is dropped
        const DaemonMethods::TerminalInput::Params params{m_info.id, QString::fromLatin1(block.toBase64())};
        try {
            co_await owner->sendText(QString::fromLatin1(DaemonMethods::TerminalInput::name),
                                     QString::fromUtf8(daemonJSONEncoder.encode(params)));
        } catch (...) {
            const QString text = describeConnectionError(std::current_exception());
            if (self)
                setProblem(text);
        }
    }
}

QList<TerminalScreenSink *> TerminalModel::liveScreens() const
{
    QList<TerminalScreenSink *> live;
    for (const auto &screen : screens)
        if (screen)
            live << screen.data();
    return live;
}

TerminalScreenSink *TerminalModel::firstScreen() const
{
    for (const auto &screen : screens)
        if (screen)
            return screen.data();
    return nullptr;
}

// Several screens can show the same terminal, but it has one grid size. The screen added last
// decides it; once that one is gone, the first one still alive does.
TerminalScreenSink *TerminalModel::sizingScreen() const
{
    if (newestScreen && screens.contains(newestScreen))
        return newestScreen.data();
    return firstScreen();
}

// ---- Screens ----

void TerminalModel::addScreen(TerminalScreenSink *screen)
{
    if (!screen || screens.contains(screen))
        return;
    // QPointers whose screens were destroyed have turned null and would otherwise stay in the
    // list.
    screens.removeAll(nullptr);
    screens << screen;
    newestScreen = screen;
    if (backend.isSsh()) {
        screen->reset();
        // Goes straight to the new screen and not through show(), which would append the history
        // to itself and feed the other screens again.
        if (!history.isEmpty())
            screen->feed(history);
        return;
    }
    // A daemon terminal has its content replayed by a full attach, which resets and refills all
    // live screens, not just the new one.
    QPointer<TerminalModel> self(this);
    startTask("attaching a terminal for a new view", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->attach(true);
    });
}

void TerminalModel::removeScreen(TerminalScreenSink *screen)
{
    screens.removeAll(screen);
    screens.removeAll(nullptr);
    // A resize still pending may have been asked for by the screen that is leaving.
    pendingResize.cancel();
    if (screens.isEmpty()) {
        screensGone();
        return;
    }
    TerminalScreenSink *staying = sizingScreen();
    if (!staying || !staying->hasView() || !staying->inWindow())
        return;
    if (const auto grid = staying->grid())
        requestResize(grid->cols, grid->rows);
}

void TerminalModel::screensGone()
{
    if (!backend.isDaemon() || !isAttached || !connection)
        return;
    // Cleared before the request is sent, so output still on its way goes to `early` and a second
    // call sends no second detach. The task needs the connection and the id but not the model, so
    // it can finish after the model has gone.
    isAttached = false;
    QPointer<TerminalConnection> owner = connection;
    const QString id = m_info.id;
    startTask("detaching a terminal", [owner, id](TaskHandle) -> QCoro::Task<void> {
        if (!owner)
            co_return;
        try {
            const DaemonMethods::TerminalDetach::Params params{id};
            co_await owner->sendText(QString::fromLatin1(DaemonMethods::TerminalDetach::name),
                                     QString::fromUtf8(daemonJSONEncoder.encode(params)));
        } catch (...) {
            qCInfo(lcTerminal, "detaching a terminal failed: %s", qUtf8Printable(errorText(std::current_exception())));
        }
    });
}

// ---- Grid size ----

void TerminalModel::requestResize(int cols, int rows)
{
    if (cols < TerminalSizes::minCols || rows < TerminalSizes::minRows || m_info.isEnded())
        return;
    // Each request replaces the one before, so a run of size changes sends just the last, after
    // resizeDelay without a new one.
    pendingResize.cancel();
    QPointer<TerminalModel> self(this);
    Clock &clock = Clock::current();
    pendingResize = ClockTimer(clock, clock.schedule(resizeDelay, [self, cols, rows] {
        if (self)
            self->resize(cols, rows);
    }));
}

void TerminalModel::resize(int cols, int rows)
{
    if (cols < TerminalSizes::minCols || rows < TerminalSizes::minRows || m_info.isEnded())
        return;
    // A daemon terminal already recorded at this size needs no request. A shell is told its size
    // even when the record matches.
    if (backend.isDaemon() && m_info.cols == cols && m_info.rows == rows)
        return;
    TerminalInfo sized = m_info;
    sized.cols = cols;
    sized.rows = rows;
    // Recorded before the request goes out, so the same size asked for again while a daemon
    // request is in flight stops at the check above.
    setInfo(sized);
    if (const auto shell = backend.shell) {
        startTask("resizing a shell", [shell, cols, rows](TaskHandle) -> QCoro::Task<void> {
            try {
                co_await shell->resize(quint32(cols), quint32(rows));
            } catch (...) {
                qCInfo(lcTerminal, "resizing a shell failed: %s", qUtf8Printable(errorText(std::current_exception())));
            }
        });
        return;
    }
    QPointer<TerminalConnection> owner = connection;
    if (!owner)
        return;
    const DaemonMethods::TerminalResize::Params params{m_info.id, cols, rows};
    const QString text = QString::fromUtf8(daemonJSONEncoder.encode(params));
    startTask("resizing a terminal", [owner, text](TaskHandle) -> QCoro::Task<void> {
        if (!owner)
            co_return;
        try {
            co_await owner->sendText(QString::fromLatin1(DaemonMethods::TerminalResize::name), text);
        } catch (...) {
            qCInfo(lcTerminal, "resizing a terminal failed: %s", qUtf8Printable(errorText(std::current_exception())));
        }
    });
}

void TerminalModel::viewLaidOut()
{
    pendingLayout.cancel();
    QPointer<TerminalModel> self(this);
    Clock &clock = Clock::current();
    // Unlike requestResize(), this reads the grid when the timer fires, so it takes the size the
    // sizing screen has by then, and does nothing if that screen has left its window.
    pendingLayout = ClockTimer(clock, clock.schedule(resizeDelay, [self] {
        if (!self)
            return;
        TerminalScreenSink *screen = self->sizingScreen();
        if (!screen || !screen->hasView() || !screen->inWindow())
            return;
        if (const auto grid = screen->grid())
            self->resize(grid->cols, grid->rows);
    }));
}

// ---- Daemon output ----

void TerminalModel::receive(const TerminalOutput &output)
{
    if (!isAttached || !expected) {
        keepEarly(output);
        return;
    }
    const QByteArray bytes = output.decoded();
    // Checked by subtraction, since adding first could overflow qint64 for an offset near its
    // maximum.
    if (output.offset < 0 || output.offset > std::numeric_limits<qint64>::max() - bytes.size())
        return; // not a place in any stream
    const qint64 end = output.offset + bytes.size();
    if (*expected >= end)
        return; // shown already
    // From here the record holds something new. With `expected` at 100, a record at 90 with 25
    // bytes ends at 115: its first 10 bytes are skipped, 15 are shown and `expected` becomes 115.
    // A record at 120 would leave a gap and is kept back instead.
    if (*expected < output.offset) {
        // Bytes are missing: keep this for after an attach that asks for what follows `expected`.
        isAttached = false;
        keepEarly(output);
        // isAttached has to be false by the time this runs, or attach(false) would return without
        // asking for anything.
        attachLater();
        return;
    }
    show(bytes.mid(*expected - output.offset));
    expected = end;
}

void TerminalModel::keepEarly(const TerminalOutput &output)
{
    if (backend.isSsh())
        return;
    early << output;
    earlyBytes += output.size();
    // The oldest records go first when the limit is passed. A record larger than the limit by
    // itself is dropped too, leaving the list empty.
    while (earlyBytes > earlyLimit && !early.isEmpty())
        earlyBytes -= early.takeFirst().size();
}

// ---- Sign-in terminals ----

namespace {
// Stricter than what a Ctrl+click opens: the scheme must be https and a host must be present.
bool acceptableLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}

// Every OSC sequence left out: ESC ] up to BEL or ESC \ (an unfinished one takes the rest).
QString withoutOsc(const QString &text)
{
    QString out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QStringLiteral("\x1b]"), at);
        if (open < 0) {
            out += QStringView(text).mid(at);
            return out;
        }
        out += QStringView(text).mid(at, open - at);
        const qsizetype bell = text.indexOf(QChar(7), open + 2);
        const qsizetype st = text.indexOf(QStringLiteral("\x1b\\"), open + 2);
        if (bell < 0 && st < 0)
            return out;
        if (st < 0 || (bell >= 0 && bell < st))
            at = bell + 1;
        else
            at = st + 2;
    }
}

// Whether the program asked the person to open `link`: a sign-in address by its look, or one the
// text just before it (its own line and the line above) invites them to open. An address a program
// prints in passing, such as a help page in an error, is no sign-in page.
bool invitedLink(const QString &link, const QString &before)
{
    const QUrl url(link);
    // The host is left out, so a word such as "login" counts here when it stands in the path or
    // query, not in the host name.
    const QString where = (url.path() + QLatin1Char('?') + url.query()).toLower();
    static const char *const signInPaths[] = {"oauth", "authorize", "login", "signin", "sign-in", "device", "/auth"};
    for (const char *path : signInPaths)
        if (where.contains(QLatin1String(path)))
            return true;
    QString lines = before;
    // A line ending of CR LF thus becomes two breaks, and the loop below skips the empty parts
    // this makes. For "Open this page:", a blank line and then the link, the context ends up as
    // "Open this page: ".
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList parts = lines.split(QLatin1Char('\n'));
    // Its own line, and the last line with text above it.
    QString context = parts.isEmpty() ? QString() : parts.takeLast();
    while (!parts.isEmpty()) {
        const QString line = parts.takeLast();
        if (!line.trimmed().isEmpty()) {
            context = line + QLatin1Char(' ') + context;
            break;
        }
    }
    context = context.toLower();
    static const char *const invitations[] = {"sign in", "sign-in", "signin", "log in", "login",    "authorize", "authenticate",
                                              "open",    "visit",   "browse", "go to",  "navigate", "url below", "link below"};
    for (const char *words : invitations)
        if (context.contains(QLatin1String(words)))
            return true;
    return false;
}

// The targets of OSC 8 hyperlinks (ESC ] 8 ; params ; target, ended by BEL or ESC) that are links
// the program asked the person to open.
QStringList hyperlinkTargets(const QString &text)
{
    static const QString opener = QStringLiteral("\x1b]8;");
    QStringList kept;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(opener, from);
        if (open < 0)
            break;
        // This semicolon ends the params, which may be empty: in ESC ] 8 ; ; target it directly
        // follows the opener.
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), open + opener.size());
        if (semicolon < 0)
            break;
        qsizetype end = -1;
        for (qsizetype at = semicolon + 1; at < text.size(); ++at)
            if (text[at] == QChar(7) || text[at] == QChar(27)) {
                end = at;
                break;
            }
        // The sequence is still unfinished. findSignInLink() keeps the bytes, so it can be found
        // whole when more output comes.
        if (end < 0)
            break;
        const QString target = text.mid(semicolon + 1, end - semicolon - 1);
        // The text before the link is judged without its OSC sequences, so the target of an
        // earlier hyperlink does not count as an invitation. An empty target, which closes a
        // hyperlink, fails acceptableLink().
        if (acceptableLink(target) && invitedLink(target, withoutOsc(text.left(open))))
            kept << target;
        from = end;
    }
    return kept;
}

std::optional<QString> plainLink(const QString &text)
{
    const QString plain = withoutOsc(text);
    for (qsizetype start = plain.indexOf(QStringLiteral("https://")); start >= 0;
         start = plain.indexOf(QStringLiteral("https://"), start + 1)) {
        qsizetype end = start;
        while (end < plain.size()) {
            const QChar c = plain[end];
            if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('"') || c == QLatin1Char('\'')
                || c == QLatin1Char('<') || c == QLatin1Char('>'))
                break;
            ++end;
        }
        // A link that runs to the end of the output so far may go on in the next chunk.
        if (end == plain.size())
            return std::nullopt;
        QString link = plain.mid(start, end - start);
        // A sentence's closing punctuation is cut before the link is judged, as in
        // TerminalLinks::linkAt().
        while (!link.isEmpty() && QStringLiteral(".,;:!?)").contains(link.back()))
            link.chop(1);
        if (acceptableLink(link) && invitedLink(link, plain.left(start)))
            return link;
    }
    return std::nullopt;
}
} // namespace

void TerminalModel::findSignInLink(const QByteArray &bytes)
{
    linkSearch += bytes;
    // Keeping the tail lets a link split across chunks be found while the buffer stays bounded.
    // The whole buffer is decoded again on each call, so a UTF-8 character cut between chunks
    // comes out right once its rest has arrived.
    if (linkSearch.size() > linkSearchLimit)
        linkSearch.remove(0, linkSearch.size() - linkSearchLimit);
    const QString text = QString::fromUtf8(linkSearch);
    std::optional<QString> candidate;
    // Hyperlink targets go first because they hold the full address, whatever text the program
    // displays for it. Plain text is searched when there are none.
    if (const QStringList targets = hyperlinkTargets(text); !targets.isEmpty())
        candidate = targets.first();
    else
        candidate = plainLink(text);
    if (!candidate)
        return;
    const QUrl link(*candidate);
    if (m_signInLink != link) {
        m_signInLink = link;
        Q_EMIT signInLinkChanged();
    }
    linkSearch.clear();
}

// Needs `sinceCode` to hold a value, which show() checks. Text is gathered across chunks, so
// "invalid co" followed by "de" still matches.
void TerminalModel::noteRefusedCode(const QByteArray &bytes)
{
    *sinceCode += QString::fromUtf8(bytes);
    if (sinceCode->contains(QLatin1String("invalid code"), Qt::CaseInsensitive)) {
        // Ends the watch, so the same refusal is not counted again when more output follows.
        sinceCode.reset();
        ++m_codesRefused;
        Q_EMIT codesRefusedChanged();
        return;
    }
    if (sinceCode->size() > sinceCodeLimit)
        sinceCode->remove(0, sinceCode->size() - sinceCodeLimit);
}

std::optional<QString> TerminalModel::signInCode(const QString &pasted)
{
    // Spaces and line breaks around the code are forgiven, but one inside it, or any character
    // outside the allowed set, refuses the whole text. After trimming, 19 characters are too few
    // and 20 are enough.
    const QString code = pasted.trimmed();
    if (code.size() < 20 || code.size() > 1024)
        return std::nullopt;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
            || u == '#';
        if (!allowed)
            return std::nullopt;
    }
    return code;
}

void TerminalModel::attachLater()
{
    // Runs once the current work is done, so an attach in flight has ended by then.
    QPointer<TerminalModel> self(this);
    // With the model as context, Qt drops the queued call if the model is destroyed first. The
    // QPointer covers the time after that, when the task runs.
    QMetaObject::invokeMethod(
        this,
        [self] {
            startTask("attaching a terminal after a gap", [self](TaskHandle) -> QCoro::Task<void> {
                if (self)
                    co_await self->attach(false);
            });
        },
        Qt::QueuedConnection);
}

// ---- Attaching ----

QCoro::Task<void> TerminalModel::attach(bool full)
{
    if (backend.isSsh() || !connection)
        co_return;
    // Noted before the check below, so a full replay asked for during an attach is not lost:
    // attachAgain sends the running call round its loop once more. A request that is not full
    // needs no second round, as the attach in flight already brings the stream up to date.
    if (full)
        wantsFullReplay = true;
    if (attaching) {
        if (full)
            attachAgain = true;
        co_return;
    }
    if (isAttached && !wantsFullReplay)
        co_return;

    QPointer<TerminalModel> self(this);
    attaching = true;
    for (;;) {
        // Both flags are cleared before the wait, so one found set afterwards comes from a request
        // made during it.
        attachAgain = false;
        const bool fullPass = wantsFullReplay;
        wantsFullReplay = false;
        // Output that comes during a full pass must wait in `early`, since the reply will reset
        // the screens.
        if (fullPass)
            isAttached = false;

        std::optional<TerminalAttach> reply;
        std::exception_ptr failure;
        try {
            QPointer<TerminalConnection> owner = connection;
            // Thrown inside the try so that a missing connection takes the same failure path as a
            // failed request.
            if (!owner)
                throw CoreError::notConnected();
            // A full pass sends no offset; otherwise `expected` tells the daemon which bytes are
            // already here.
            const DaemonMethods::TerminalAttach::Params params{m_info.id, fullPass ? std::nullopt : expected};
            const QString method = QString::fromLatin1(DaemonMethods::TerminalAttach::name);
            auto call = owner->sendText(method, QString::fromUtf8(daemonJSONEncoder.encode(params)));
            const QString text = co_await std::move(call);
            reply = daemonJSONDecoder.decode<TerminalAttach>(text);
        } catch (...) {
            failure = std::current_exception();
        }
        // Nothing of the model may be touched before this check, as it may have gone during the
        // wait.
        if (!self)
            co_return;
        if (failure) {
            if (fullPass)
                wantsFullReplay = true; // still owed
            // isAttached is still false at this point, so a later attach can run, and it makes
            // good a full replay still owed even if it was not asked for one.
            early.clear();
            earlyBytes = 0;
            setProblem(describeConnectionError(failure));
            attaching = false;
            co_return;
        }
        applyAttach(*reply, fullPass);
        if (!attachAgain) {
            attaching = false;
            co_return;
        }
    }
}

void TerminalModel::applyAttach(const TerminalAttach &reply, bool full)
{
    const QByteArray replay = decodeBase64(reply.replay);
    QByteArray kept;
    // The screens start over when a full replay was wanted, or when the reply cannot be joined to
    // what they show because it was truncated, nothing was shown before, or it begins after
    // `expected`.
    if (full || reply.truncated || !expected || *expected < reply.offset) {
        // The replay passes through show() below, which sets the modes again from its bytes.
        m_modes.reset();
        for (auto *screen : liveScreens())
            screen->reset();
        if (backend.isDaemon())
            history.clear(); // the replay holds it again
        kept = replay;
    } else {
        // With `expected` at 150 and an 80-byte replay from 100, 50 bytes are skipped, 30 are
        // shown and `expected` becomes 180. The cap on the skip leaves nothing to show when the
        // replay holds nothing new.
        const qint64 skip = std::min<qint64>(*expected - reply.offset, replay.size());
        kept = replay.mid(skip);
    }
    // Comes before show(), which looks at the sign-in flag, and before resize(), which compares
    // the view's grid with the size the daemon reported.
    setInfo(reply.terminal);
    show(kept);
    expected = reply.offset + replay.size();
    isAttached = true;
    if (m_problem)
        setProblem(std::nullopt);
    // The daemon's terminal takes the size of the view.
    if (TerminalScreenSink *screen = sizingScreen(); screen && screen->hasView() && screen->inWindow())
        if (const auto grid = screen->grid())
            resize(grid->cols, grid->rows);

    // What came while attaching, in stream order: covered records drop out, a gap attaches again.
    QList<TerminalOutput> waiting = std::exchange(early, {});
    earlyBytes = 0;
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const TerminalOutput &a, const TerminalOutput &b) { return a.offset < b.offset; });
    // Needs `expected` and isAttached as set above. If a record leaves a gap, receive() clears
    // isAttached, and the rest of the loop puts its records back into `early`; the list was moved
    // out first so that this does not change what is being looped over.
    for (const auto &output : waiting)
        receive(output);
}

// ---- Showing output ----

void TerminalModel::show(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    lastOutputAt = Clock::current().now();
    const char last = bytes.back();
    lastOutputEndsLine = last == '\n' || last == '\r';
    // The search stops once a link has been found, so later addresses in the output do not replace
    // it.
    if (m_info.signIn && !m_signInLink)
        findSignInLink(bytes);
    if (sinceCode)
        noteRefusedCode(bytes);
    // A sign-in's output is kept too: what it said stays readable once its program has ended.
    if (backend.isSsh() || m_info.signIn) {
        history += bytes;
        // Cut from the front, so the newest historyLimit bytes remain.
        if (history.size() > historyLimit)
            history.remove(0, history.size() - historyLimit);
    }
    // Fed once per chunk however many screens there are, so the mode stays current even while none
    // is attached.
    m_modes.feed(bytes);
    for (auto *screen : liveScreens())
        screen->feed(bytes);
}

// ---- Ending ----

void TerminalModel::markEnded(std::optional<qint64> exitCode)
{
    // Observers hear of the end first and of the exit code second. setInfo() ignores equal values,
    // so an unchanged exit code sends no second signal.
    TerminalInfo ended = m_info;
    ended.status = QStringLiteral("ended");
    setInfo(ended);
    ended.exitCode = exitCode;
    setInfo(ended);
}

void TerminalModel::close()
{
    // The read loop calls this itself when its shell ends, and returns straight afterwards.
    if (readTask) {
        readTask->cancel();
        readTask.reset();
    }
    // A terminal that has already ended keeps the exit code it has.
    if (!m_info.isEnded())
        markEnded(std::nullopt);
    if (connection)
        connection->markTerminalEnded(m_info.id);
}

void TerminalModel::startReading()
{
    if (!backend.isSsh())
        return;
    // Two loops reading one shell would split its output between them, so an earlier one is
    // cancelled.
    if (readTask)
        readTask->cancel();
    QPointer<TerminalModel> self(this);
    // The task holds the shell only while it starts a read: a model that goes takes its shell
    // with it, which ends the channel and so the read that waits.
    std::weak_ptr<SshTerminal> weakShell = backend.shell;
    readTask = startTask("reading a terminal", [self, weakShell](TaskHandle handle) -> QCoro::Task<void> {
        for (;;) {
            if (handle.isCancelled())
                co_return;
            std::optional<QByteArray> chunk;
            try {
                std::shared_ptr<SshTerminal> shell = weakShell.lock();
                if (!shell)
                    co_return;
                auto reading = shell->read();
                shell.reset();
                chunk = co_await std::move(reading);
            } catch (...) {
                chunk.reset(); // a shell that cannot be read has ended
            }
            // Either may have changed during the wait: the model may be gone, or close() may have
            // cancelled the task, and the chunk is then dropped.
            if (!self || handle.isCancelled())
                co_return;
            // No chunk means the shell has ended. An empty one does not: show() ignores it and the
            // loop reads on.
            if (!chunk) {
                self->close();
                co_return;
            }
            self->show(*chunk);
        }
    });
}
