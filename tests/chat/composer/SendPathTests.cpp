// The composer's send path: what can be sent, the parts of the message, emptying the composer
// before the model answers, putting a message the model did not take back, goals and repeats.

#include "ComposerFakes.h"
#include "chat/composer/ComposerContent.h"
#include "chat/composer/PastedTextRules.h"
#include "chat/schedules/RepeatChoice.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace composer_test;
using testing_support::eventually;

namespace {

// Fills a composer bar and its chat model, presses send, and checks both the requests recorded by
// the link and what is left in the composer. Sending finishes asynchronously, so the tests wait
// with eventually for a request or the sent signal, and call drain before they claim that nothing
// more happened. Shutting link.gate holds the answer back, which lets a test act between the send
// and its outcome; link.refuse has the message turned down. Repeats end up in server.repeats, and
// the status tests read the one line that the bar picks from notes, problems, dictation and
// connection.
ImageAttachment image(const QByteArray &data = "img")
{
    return ImageAttachment{QUuid::createUuid(), QStringLiteral("image/png"), data};
}

// The id is new on each call, so a test that later compares attachments must keep the object it
// built. The type is text/plain whatever the name, also for b.bin.
FileAttachment file(const QString &name, const QByteArray &data = "file")
{
    return FileAttachment{QUuid::createUuid(), name, QStringLiteral("text/plain"), data};
}

// Returns the flag carried by the sent signal. False means either that the message was refused or
// that the wait ended without exactly one signal.
bool sendAndWait(Chat &chat, bool now = false)
{
    // The spy is connected before the send, since a signal emitted during the call would otherwise
    // be missed.
    QSignalSpy outcome(chat.bar.get(), &ComposerBar::sent);
    chat.bar->send(now);
    if (!eventually([&] { return outcome.count() == 1; }))
        return false;
    return outcome.first().first().toBool();
}

// Typed text is trimmed and left out when blank, while a paste keeps its outer spaces and line
// breaks. With "  word \n" the part is "word", but "  first paste\n" arrives unchanged.
TEST(ComposerContent, PartsGoImagesFilesTypedTextThenPastes)
{
    const auto pasteA = PastedTextRules::make(QStringLiteral("  first paste\n"));
    const auto pasteB = PastedTextRules::make(QStringLiteral("second"));
    const struct {
        QString text;
        QList<ImageAttachment> images;
        QList<FileAttachment> files;
        QList<PastedText> pastes;
        QStringList parts;
        // The prompt a repeat would send: typed text and pastes joined by a blank line. In the
        // third row the first paste ends in its own line break, so three breaks stand before
        // "second".
        QString repeat;
    } cases[] = {
        {"  word \n", {image()}, {}, {}, {"image:image/png", "text:word"}, "word"},
        {" \n\t", {}, {}, {pasteA}, {"text:  first paste\n"}, "  first paste\n"},
        {"typed",
         {},
         {},
         {pasteA, pasteB},
         {"text:typed", "text:  first paste\n", "text:second"},
         "typed\n\n  first paste\n\n\nsecond"},
        {"", {image()}, {file("a.txt")}, {}, {"image:image/png", "file:a.txt"}, ""},
    };
    for (const auto &c : cases) {
        const auto parts = ComposerContent::build(c.text, c.images, c.files, c.pastes);
        // The parts are turned into JSON under "content" so that partsOf can label them the same
        // way as the params of a real request.
        QJsonArray json;
        for (const auto &part : parts)
            json.append(part.toJson());
        EXPECT_EQ(partsOf(QJsonObject{{"content", json}}), c.parts) << c.text.toStdString();
        // Images and files are not passed in, so a row with only those gives an empty prompt.
        EXPECT_EQ(ComposerContent::repeatPrompt(c.text, c.pastes), c.repeat) << c.text.toStdString();
    }
    // A file part carries its bytes as Base64 and their count, and no path.
    const auto part = ComposerContent::build({}, {}, {file("b.bin", "\x01\x02\x03")}, {}).first();
    // Three bytes make 24 bits, which is four Base64 characters without padding. The size stays 3
    // because it counts the raw bytes, not the encoded text.
    ASSERT_TRUE(part.as<MessageFile>());
    EXPECT_EQ(part.as<MessageFile>()->data, QStringLiteral("AQID"));
    EXPECT_EQ(part.as<MessageFile>()->size, 3);
    EXPECT_FALSE(part.as<MessageFile>()->path);
}

// One chat is carried through all the steps, so each step relies on the state left by the one
// before and the order matters.
TEST(ComposerBarRules, WhatCanBeSentAndWhichButtonShows)
{
    Chat chat;
    EXPECT_FALSE(chat.bar->canSend());
    EXPECT_EQ(chat.bar->sendSlot(), QStringLiteral("send"));
    chat.model->setComposerPastes({PastedTextRules::make("pasted")});
    EXPECT_TRUE(chat.bar->canSend()); // only a pasted text
    // Emptied again, so that the stop button below is due to an empty composer on a working agent.
    chat.model->setComposerPastes({});

    chat.setWorking(true);
    EXPECT_EQ(chat.bar->sendSlot(), QStringLiteral("stop"));
    EXPECT_EQ(chat.bar->sendTitle(), QStringLiteral("Stop"));
    chat.bar->editText("x");
    EXPECT_EQ(chat.bar->sendSlot(), QStringLiteral("send")); // queues behind the running turn
    EXPECT_TRUE(chat.bar->showsSendNow());
    // Sending at once depends on the link's version: it is hidden at 0.5.1 and shown at 0.5.2.
    chat.link.version = QStringLiteral("0.5.1");
    EXPECT_FALSE(chat.bar->showsSendNow());
    chat.link.version = QStringLiteral("0.5.2");

    // A goal waits for an idle agent.
    chat.bar->setGoalLit(true);
    // The "x" is still in the field, so it is the goal on a working agent that blocks the send,
    // and the button falls back to stop.
    EXPECT_FALSE(chat.bar->canSend());
    EXPECT_EQ(chat.bar->sendSlot(), QStringLiteral("stop"));
    EXPECT_EQ(chat.bar->border(), QStringLiteral("goal"));
    chat.setWorking(false);
    EXPECT_EQ(chat.bar->sendTitle(), QStringLiteral("Start Goal"));
    EXPECT_EQ(chat.bar->placeholder(), QStringLiteral("Describe the goal. The agent keeps going until it's done."));
    chat.bar->setGoalLit(false);
    EXPECT_EQ(chat.bar->placeholder(), QStringLiteral("Message Claude"));

    // Text is still present here and in the steps below, so each refusal comes from the state just
    // set and not from an empty composer.
    chat.bar->speech().setDictationBusy(true);
    EXPECT_FALSE(chat.bar->canSend());
    chat.bar->speech().setDictationBusy(false);
    chat.bar->setRequirement(ComposerBar::Requirement::setUp);
    EXPECT_FALSE(chat.bar->canSend());
    EXPECT_EQ(chat.bar->requirementLabel(), QStringLiteral("Needs setup"));
    chat.bar->setRequirement(ComposerBar::Requirement::none);
    // Creating the chat wins over the typed text: the slot shows progress instead of send.
    chat.model->setIsCreating(true);
    EXPECT_EQ(chat.bar->sendSlot(), QStringLiteral("progress"));
    EXPECT_FALSE(chat.bar->canSend());
}

TEST(ComposerSend, EmptiesTheComposerAtOnceAndSendsOneMessage)
{
    Chat chat;
    // Shut before the send, so the checks below see the composer while the answer is still held
    // back.
    chat.link.gate.shut = true;
    chat.bar->editText("  hello \n");
    chat.model->setComposerImages({image()});
    chat.bar->setGoalLit(false);
    chat.bar->repeat().setRepeatLit(true);
    chat.bar->send(false);
    // Emptied before the model answered: a second press sends nothing.
    EXPECT_TRUE(chat.model->composerText().isEmpty());
    EXPECT_TRUE(chat.model->composerImages().isEmpty());
    EXPECT_FALSE(chat.bar->repeat().repeatLit());
    // The composer is already empty, so this press has nothing to send.
    chat.bar->send(false);
    // The link records the request before the gate lets the answer through, so this wait ends
    // while the send is still open.
    ASSERT_TRUE(eventually([&] { return chat.link.prompts().size() == 1; }));
    // After the gate opens, drain gives a possible second request time to arrive; only then does
    // the count of one mean anything.
    Q_EMIT chat.link.gate.opened();
    drain();
    ASSERT_EQ(chat.link.prompts().size(), 1);
    // The image comes first although the text was entered first, and the text is sent trimmed.
    EXPECT_EQ(partsOf(chat.link.prompts().first().params), (QStringList{"image:image/png", "text:hello"}));
}

TEST(ComposerSend, AMessageTheModelDidNotTakeComesBackWhole)
{
    Chat chat;
    chat.link.refuse = true;
    const auto paste = PastedTextRules::make(QString(2500, u'p'));
    const auto attached = file("notes.txt");
    // The outer spaces matter: the message is sent trimmed, but a refused one must restore the
    // field exactly as typed.
    chat.bar->editText(" keep my spaces ");
    chat.model->setComposerImages({image()});
    chat.model->setComposerFiles({attached});
    chat.model->setComposerPastes({paste});
    chat.bar->setGoalLit(true);
    chat.bar->repeat().setRepeatLit(true);
    EXPECT_FALSE(sendAndWait(chat));
    EXPECT_EQ(chat.model->composerText(), QStringLiteral(" keep my spaces "));
    // Only the number is compared, because the image was built in place and its new id was not
    // kept.
    EXPECT_EQ(chat.model->composerImages().size(), 1);
    EXPECT_EQ(chat.model->composerFiles(), QList<FileAttachment>{attached});
    EXPECT_EQ(chat.model->composerPastes(), QList<PastedText>{paste});
    EXPECT_TRUE(chat.bar->goalLit());
    EXPECT_TRUE(chat.bar->repeat().repeatLit());
    EXPECT_TRUE(chat.model->problem().has_value()); // the model says why
    // The message is back in the composer, so it must not also wait in the chat, where it could be
    // sent a second time.
    EXPECT_TRUE(chat.model->pending().isEmpty());
}

TEST(ComposerSend, WhatWasTypedMeanwhileStaysAndTheFailedMessageStaysRestorable)
{
    Chat chat;
    chat.link.refuse = true;
    // The shut gate leaves time to type between the send and the refusal, which is why sendAndWait
    // cannot be used here.
    chat.link.gate.shut = true;
    chat.bar->editText("first message");
    QSignalSpy outcome(chat.bar.get(), &ComposerBar::sent);
    chat.bar->send(false);
    // Typing starts only once the request is on its way, so "n" is new text and not part of the
    // first message.
    ASSERT_TRUE(eventually([&] { return chat.link.prompts().size() == 1; }));
    chat.bar->editText("n");
    Q_EMIT chat.link.gate.opened();
    ASSERT_TRUE(eventually([&] { return outcome.count() == 1; }));
    // The field is no longer empty when the refusal arrives, so the old text is not put back over
    // the new.
    EXPECT_EQ(chat.model->composerText(), QStringLiteral("n"));
    // Not dropped: the chat keeps it as a message not sent, to send again.
    ASSERT_EQ(chat.model->pending().size(), 1);
    EXPECT_TRUE(chat.model->pending().first().notSent);
    EXPECT_EQ(chat.model->pending().first().text(), QStringLiteral("first message"));
}

// A chat without a mode counts as ask mode, and an unset switch counts as on, so the first row
// asks for auto. Full and auto mode keep what they have even with the switch on.
TEST(ComposerSend, GoalsAskForAutoOnlyFromAskMode)
{
    const struct {
        std::optional<Permissions> mode;
        std::optional<bool> switchToAuto;
        bool asksAuto;
    } cases[] = {
        {std::nullopt, std::nullopt, true},   {Permissions::ask, true, true},   {Permissions::full, true, false},
        {Permissions::autoMode, true, false}, {Permissions::ask, false, false},
    };
    for (const auto &c : cases) {
        Chat chat;
        // Written only when the row has a value, so that the first row really tests the default.
        if (c.switchToAuto)
            chat.defaults.setBool("goal.switchToAuto", *c.switchToAuto);
        chat.defaults.setDouble("goal.minutes", 45);
        auto info = chat.model->info();
        info.permissions = c.mode;
        chat.model->setInfo(info);
        chat.bar->setGoalLit(true);
        chat.bar->editText("finish the port");
        // A goal goes out as session.goal even when sending now is asked for.
        EXPECT_TRUE(sendAndWait(chat, /*now*/ true));
        ASSERT_EQ(chat.link.prompts().size(), 1);
        const auto request = chat.link.prompts().first();
        EXPECT_EQ(request.method, QStringLiteral("session.goal"));
        EXPECT_EQ(request.params.value("max_minutes").toInteger(), 45);
        // The key itself must be absent, not just empty, when the mode is to stay as it is.
        EXPECT_EQ(request.params.contains("permissions"), c.asksAuto);
        if (c.asksAuto) {
            EXPECT_EQ(request.params.value("permissions").toString(), QStringLiteral("auto"));
        }
    }
}

// Weekdays need version 0.5.1; at 0.5.0 the choice falls back to daily at the same time. An hourly
// repeat ignores the stored 07:30 and runs at minute 0, and an unknown kind becomes daily.
TEST(ComposerRepeat, TheChoiceBecomesTheScheduleOfTheSend)
{
    const struct {
        QString kind;
        QString version;
        ScheduleEvery every;
    } cases[] = {
        {"weekdays", "0.5.0", ScheduleEvery{ScheduleEvery::Daily{"07:30"}}},
        {"weekdays", "0.5.1", ScheduleEvery{ScheduleEvery::Weekdays{"07:30"}}},
        {"hourly", "0.6.0", ScheduleEvery{ScheduleEvery::Hourly{0}}},
        {"weekly", "0.6.0", ScheduleEvery{ScheduleEvery::Weekly{"friday", "07:30"}}},
        {"nonsense", "0.6.0", ScheduleEvery{ScheduleEvery::Daily{"07:30"}}},
    };
    for (const auto &c : cases) {
        Chat chat;
        chat.server.version = c.version;
        chat.defaults.setString("repeat.kind", c.kind);
        chat.defaults.setString("repeat.time", "07:30");
        chat.defaults.setString("repeat.weekday", "friday");
        chat.bar->repeat().setRepeatLit(true);
        chat.bar->editText("check the build");
        EXPECT_TRUE(sendAndWait(chat));
        ASSERT_EQ(chat.server.repeats.size(), 1) << c.kind.toStdString();
        EXPECT_EQ(chat.server.repeats.first().every, c.every) << c.kind.toStdString();
        EXPECT_EQ(chat.server.repeats.first().prompt, QStringLiteral("check the build"));
        EXPECT_FALSE(chat.server.repeats.first().goal);
        // The stored choice is unchanged, and the chat now repeats: no toggle any more.
        EXPECT_EQ(chat.defaults.stringValue("repeat.kind"), c.kind);
        // Follows from the repeat just set up: a chat that has one is not offered another.
        EXPECT_FALSE(chat.bar->repeat().repeatAvailable());
    }
}

TEST(ComposerRepeat, OfferedOnlyByDaemonsThatRepeatAndNotTwice)
{
    Chat chat;
    // An unknown version counts as one that cannot repeat.
    chat.server.version = std::nullopt;
    EXPECT_FALSE(chat.bar->repeat().repeatAvailable());
    chat.server.version = QStringLiteral("0.4.9");
    EXPECT_FALSE(chat.bar->repeat().repeatAvailable());
    chat.server.version = QStringLiteral("0.5.0");
    EXPECT_TRUE(chat.bar->repeat().repeatAvailable());
    // Version 0.5.0 still stands, so only this entry for the chat takes the offer away.
    chat.server.scheduled = {QStringLiteral("chat-1")};
    EXPECT_FALSE(chat.bar->repeat().repeatAvailable());
    // A lit toggle on a chat that already repeats sets nothing up.
    chat.bar->repeat().setRepeatLit(true);
    chat.bar->editText("again");
    // The message itself goes as usual; only the repeat is skipped.
    EXPECT_TRUE(sendAndWait(chat));
    EXPECT_TRUE(chat.server.repeats.isEmpty());
}

TEST(ComposerRepeat, OutcomesAfterTheMessageWent)
{
    {
        // Only an image: sent, no schedule, nothing said.
        Chat chat;
        chat.bar->repeat().setRepeatLit(true);
        chat.model->setComposerImages({image()});
        EXPECT_TRUE(sendAndWait(chat));
        EXPECT_TRUE(chat.server.repeats.isEmpty());
        // Having no text to repeat is not treated as an error, even though the toggle was lit.
        EXPECT_FALSE(chat.model->problem());
    }
    {
        // The request fails: the message stays sent, the chat says why, the toggle stays off.
        Chat chat;
        chat.server.failRepeat = true;
        chat.bar->repeat().setRepeatLit(true);
        chat.bar->editText("nightly report");
        // The outcome is true because it reports on the message, which went before the repeat was
        // asked for.
        EXPECT_TRUE(sendAndWait(chat));
        ASSERT_TRUE(chat.model->problem());
        EXPECT_TRUE(chat.model->problem()->startsWith(QStringLiteral("Sent, but the repeat couldn't be set up: ")));
        // The prefix has 41 characters, so a size above 42 shows that a reason follows it.
        EXPECT_GT(chat.model->problem()->size(), 42);
        EXPECT_FALSE(chat.bar->repeat().repeatLit());
    }
    {
        // A goal with a repeat: the schedule is a goal too.
        Chat chat;
        chat.bar->repeat().setRepeatLit(true);
        chat.bar->setGoalLit(true);
        chat.bar->editText("keep the docs current");
        EXPECT_TRUE(sendAndWait(chat));
        ASSERT_EQ(chat.server.repeats.size(), 1);
        EXPECT_TRUE(chat.server.repeats.first().goal);
    }
}

// On a failed link the keyring comes before reconnecting, and plain "Not connected" is last. Held
// messages add the second sentence while connecting or failed, but not on an idle link.
TEST(ComposerStatus, ConnectionSentences)
{
    using L = ComposerServer::Link;
    const struct {
        L link;
        bool unlock;
        bool reconnecting;
        bool held;
        QString text;
    } cases[] = {
        {L::idle, false, false, true, "Not connected"},
        {L::noDaemon, false, false, false, "Not connected"},
        {L::connecting, false, false, true, "Reconnecting… Messages go once it's back."},
        {L::connected, false, false, false, "Reconnecting…"},
        {L::failed, true, true, true, "Waiting for the keyring to be unlocked. Messages go once it's back."},
        {L::failed, true, false, false, "Waiting for the keyring to be unlocked."},
        {L::failed, false, true, true, "Reconnecting… Messages go once it's back."},
        {L::failed, false, true, false, "Reconnecting…"},
        {L::failed, false, false, false, "Not connected. Messages go once it's back."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComposerBar::statusText(int(c.link), c.unlock, c.reconnecting, c.held), c.text)
            << int(c.link) << c.unlock << c.reconnecting << c.held;
}

// Each source is added while the lower ones still hold, which shows the order: dictation failure,
// then problem, then note, then connection.
TEST(ComposerStatus, PrecedenceAndTheLogInButton)
{
    Chat chat;
    EXPECT_EQ(chat.bar->statusLine().value("kind").toString(), QString()); // attached: nothing
    chat.model->setIsAttached(false);
    chat.server.state = ComposerServer::Link::failed;
    chat.server.login = true;
    auto line = chat.bar->statusLine();
    EXPECT_EQ(line.value("text").toString(), QStringLiteral("Not connected. Messages go once it's back."));
    EXPECT_TRUE(line.value("logIn").toBool());
    chat.bar->logIn();
    EXPECT_EQ(chat.server.logIns, 1);
    // With the record gone there is nothing to log in to, so the button goes although login is
    // still wanted.
    chat.server.record = false; // the server was removed
    EXPECT_FALSE(chat.bar->statusLine().value("logIn").toBool());

    chat.model->setComposerNote(QStringLiteral("Put back"));
    EXPECT_EQ(chat.bar->statusLine().value("kind").toString(), QStringLiteral("note"));
    chat.model->setProblem(QStringLiteral("Broken"));
    EXPECT_EQ(chat.bar->statusLine().value("text").toString(), QStringLiteral("Broken"));
    chat.bar->speech().setDictationFailure(QStringLiteral("No microphone"), false);
    line = chat.bar->statusLine();
    EXPECT_EQ(line.value("kind").toString(), QStringLiteral("dictationFailed"));
    EXPECT_FALSE(line.value("retry").toBool());
}

TEST(ComposerStatus, ANoteLastsEightSecondsFromWhenItShows)
{
    // Declared before the chat, so it is in place when the bar is built and is destroyed after it.
    ScopedManualClock time;
    Chat chat;
    chat.model->setComposerNote(QStringLiteral("first"));
    time.clock.advanceSeconds(5);
    chat.model->setComposerNote(QStringLiteral("second"));
    // Now 12.9 seconds in: past the eighth second of the first note, but only 7.9 into the second.
    // The next 0.2 bring the second to 8.1, so it expires.
    time.clock.advanceSeconds(7.9);
    drain();
    EXPECT_EQ(chat.model->composerNote(), QStringLiteral("second"));
    time.clock.advanceSeconds(0.2);
    drain();
    EXPECT_FALSE(chat.model->composerNote());

    // A problem that comes while a note shows clears the note at once; it does not come back.
    chat.model->setComposerNote(QStringLiteral("third"));
    chat.model->setProblem(QStringLiteral("Broken"));
    drain();
    EXPECT_FALSE(chat.model->composerNote());
    // With the problem removed the line is empty, which shows that the note was dropped and not
    // just covered.
    chat.model->setProblem(std::nullopt);
    EXPECT_EQ(chat.bar->statusLine().value("kind").toString(), QString());

    // The composer going away clears its note.
    chat.model->setComposerNote(QStringLiteral("fourth"));
    // Only the bar is destroyed; the model lives on and can still be asked for its note.
    chat.bar.reset();
    drain();
    EXPECT_FALSE(chat.model->composerNote());
}

} // namespace
