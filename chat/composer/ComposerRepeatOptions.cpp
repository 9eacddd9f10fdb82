/*
 * Keeps the repeat switch of one composer and the stored choice of when to repeat, and sets the
 * repeat up on the server after a message has gone. The choice is loaded from the defaults on each
 * read and written back whole, so no copy of it is kept here. ComposerBar::send() calls
 * repeatRequest() while the switches are still lit, and runSend() hands the result to
 * setUpRepeat() once the model has taken the message.
 */
#include "chat/composer/ComposerRepeatOptions.h"

#include "agents/AgentDisplayName.h"
#include "chat/composer/ComposerBar.h"
#include "chat/composer/ComposerContent.h"
#include "chat/composer/ComposerServer.h"
#include "chat/session/SessionModel.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "connection/wire/Versions.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>
#include <QTimeZone>
#include <QVariantMap>

// The bar is the QObject parent as well as the reference, so it deletes this object and m_bar
// stays valid for its lifetime.
ComposerRepeatOptions::ComposerRepeatOptions(ComposerBar &bar, Defaults *defaults)
    : QObject(&bar), m_bar(bar), m_defaults(defaults)
{}

void ComposerRepeatOptions::setRepeatLit(bool value)
{
    if (m_repeatLit == value)
        return;
    m_repeatLit = value;
    Q_EMIT repeatLitChanged();
    m_bar.refresh();
}

void ComposerRepeatOptions::setShowingRepeatOptions(bool value)
{
    if (m_showingRepeatOptions == value)
        return;
    m_showingRepeatOptions = value;
    Q_EMIT showingRepeatOptionsChanged();
    m_bar.refresh();
}

void ComposerRepeatOptions::openRepeat()
{
    setShowingRepeatOptions(true);
}

void ComposerRepeatOptions::armRepeat()
{
    setRepeatLit(true);
    setShowingRepeatOptions(false);
}

// Needs a known daemon version of at least 0.5.0; an unknown version counts as too old. A draft
// passes without a schedule lookup, while another chat must not have a schedule yet, so a second
// repeat is not offered.
bool ComposerRepeatOptions::repeatAvailable() const
{
    const ComposerServer *server = m_bar.server();
    const SessionModel *model = m_bar.model();
    if (!server || !model)
        return false;
    const auto version = server->daemonVersion();
    if (!version || !versionAtLeast(*version, QStringLiteral("0.5.0")))
        return false;
    if (model->isDraft())
        return true;
    return !server->hasSchedule(model->chatID());
}

ComposerRepeatOptions::Request ComposerRepeatOptions::repeatRequest(const QString &trimmedText,
                                                                    const QList<PastedText> &pastes) const
{
    Request request;
    const ComposerServer *server = m_bar.server();
    // The switch and the availability are both passed in, so a switch left lit does not by itself
    // make a repeat. An empty `every` is what setUpRepeat() reads as nothing to do.
    request.every = repeatChoice().every(m_repeatLit, repeatAvailable(), server ? server->daemonVersion() : std::nullopt);
    request.prompt = ComposerContent::repeatPrompt(trimmedText, pastes);
    request.goal = m_bar.goalLit();
    return request;
}

// ---- The choice ----

RepeatChoice ComposerRepeatOptions::repeatChoice() const
{
    return m_defaults ? RepeatChoice::load(*m_defaults) : RepeatChoice();
}

void ComposerRepeatOptions::saveRepeatChoice(const RepeatChoice &choice)
{
    // A choice made in the open options says the message is to repeat.
    if (m_showingRepeatOptions)
        setRepeatLit(true);
    if (!m_defaults || choice == repeatChoice())
        return;
    choice.save(*m_defaults);
    Q_EMIT repeatChoiceChanged();
    m_bar.refresh();
}

QString ComposerRepeatOptions::repeatKind() const
{
    return RepeatChoice::rawValue(repeatChoice().kind);
}

QString ComposerRepeatOptions::repeatTime() const
{
    return repeatChoice().time;
}

QString ComposerRepeatOptions::repeatWeekday() const
{
    return repeatChoice().weekday;
}

void ComposerRepeatOptions::setRepeatKind(const QString &raw)
{
    // An unknown kind is ignored and the stored choice stays; the same goes below for a time that
    // cannot be normalized.
    const auto kind = RepeatChoice::kindFrom(raw);
    if (!kind)
        return;
    auto choice = repeatChoice();
    choice.kind = *kind;
    saveRepeatChoice(choice);
}

void ComposerRepeatOptions::setRepeatTime(const QString &time)
{
    const auto typed = RepeatChoice::normalizedTime(time);
    if (!typed)
        return;
    auto choice = repeatChoice();
    choice.time = *typed;
    saveRepeatChoice(choice);
}

void ComposerRepeatOptions::setRepeatWeekday(const QString &weekday)
{
    auto choice = repeatChoice();
    choice.weekday = weekday;
    saveRepeatChoice(choice);
}

// Weekdays need 0.5.1, one step above the 0.5.0 that repeating itself needs: a 0.5.0 daemon can
// repeat but gets false here.
bool ComposerRepeatOptions::allowsWeekdays() const
{
    const ComposerServer *server = m_bar.server();
    const auto version = server ? server->daemonVersion() : std::nullopt;
    return version && versionAtLeast(*version, QStringLiteral("0.5.1"));
}

QVariantList ComposerRepeatOptions::repeatKinds() const
{
    QVariantList rows;
    // The kind now chosen is passed along with what the daemon allows, so the offer can take both
    // into account.
    for (const auto kind : RepeatChoice::offeredKinds(allowsWeekdays(), repeatChoice().kind))
        rows.append(QVariantMap{{"value", RepeatChoice::rawValue(kind)}, {"text", RepeatChoice::label(kind)}});
    return rows;
}

QVariantList ComposerRepeatOptions::repeatWeekdays()
{
    QVariantList rows;
    for (const auto &day : RepeatChoice::weekdays())
        rows.append(QVariantMap{{"value", day}, {"text", RepeatChoice::capitalized(day)}});
    return rows;
}

QString ComposerRepeatOptions::repeatSummary() const
{
    return RepeatChoice::phrase(repeatChoice().every());
}

QString ComposerRepeatOptions::repeatOptionsNote() const
{
    return RepeatChoice::note(repeatChoice().every(), true, QTimeZone::systemTimeZone());
}

// Uses the same prompt text as repeatRequest(), so the warning matches what would be repeated.
QString ComposerRepeatOptions::repeatNotice() const
{
    const SessionModel *model = m_bar.model();
    if (!model)
        return {};
    const bool willRepeat = m_repeatLit && repeatAvailable();
    const bool hasPrompt =
        !ComposerContent::repeatPrompt(ComposerContent::trimmed(m_bar.text()), model->composerPastes()).isEmpty();
    const bool hasAttachments = !model->composerImages().isEmpty() || !model->composerFiles().isEmpty();
    return repeatNotice(willRepeat, hasPrompt, hasAttachments);
}

// Silent unless a repeat is on and images or files are attached. A photo with "check this" typed
// gets the first sentence; a photo alone gets the second, as its prompt is empty.
QString ComposerRepeatOptions::repeatNotice(bool willRepeat, bool hasPrompt, bool hasAttachments)
{
    if (!willRepeat || !hasAttachments)
        return {};
    if (hasPrompt)
        return tr("Only the text repeats. Images and files go with this message once.");
    return tr("Nothing will repeat: only text repeats, and this message has none. Its images and files go once.");
}

// ---- Setting it up ----

QCoro::Task<void> ComposerRepeatOptions::setUpRepeat(Request request)
{
    if (!request.every || !m_bar.model())
        co_return;
    QPointer<SessionModel> model = m_bar.model();
    // The chat can still be a draft after the model took the message. The repeat is then not kept
    // for later; the user is told to set it up again.
    if (model->isDraft()) {
        model->setProblem(tr("Your message waits for %1 to be connected. Set up the repeat once it has started.")
                              .arg(agentDisplayName(model->info().agent)));
        co_return;
    }
    // Attachments alone leave nothing to repeat. repeatNotice() has already said so in the
    // composer, so this ends quietly.
    if (request.prompt.isEmpty())
        co_return;
    ComposerServer *server = m_bar.server();
    if (!server) {
        model->setProblem(tr("Sent, but the repeat couldn't be set up: ") + describeConnectionError(CoreError::notConnected()));
        co_return;
    }
    try {
        // The server pointer is used only to start this call. After the wait just the guarded
        // model is touched, as the chat may have closed meanwhile.
        co_await server->createRepeat(model->chatID(), request.prompt, *request.every, request.goal);
    } catch (const std::exception &error) {
        if (model)
            model->setProblem(tr("Sent, but the repeat couldn't be set up: ") + describeConnectionError(error));
    }
}
