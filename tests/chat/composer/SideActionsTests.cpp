// The composer's own actions beside sending: the agent choice, the attach menu and photo pick,
// dictation with its key and words, and the repeat choice with what a repeat will carry.

#include "ComposerFakes.h"
#include "chat/composer/Dictation.h"
#include "chat/schedules/RepeatChoice.h"
#include "core/Clock.h"
#include "core/vault/SecretStore.h"
#include "testing/FakeAudioInput.h"
#include "testing/FakeSpeechRecognizer.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTime>

#include <gtest/gtest.h>

using namespace composer_test;
using testing_support::eventually;

namespace {

// Exercises what the composer does apart from sending, each through the part of the bar that owns
// it: agent switch, attachments, speech and repeat options. Tests call the bar as its screen
// would, then read the result from the chat model, the stored defaults or the fakes. Photo picks
// and dictation finish later, so those tests wait with eventually. The dictation tests share a
// fixture that joins a fake recorder and recognizer to the bar and runs on a manual clock. The
// phrase and key rules are called directly, without a chat.
AgentInfo agentNamed(const QString &id)
{
    AgentInfo agent;
    agent.id = id;
    agent.name = id;
    agent.installed = true;
    agent.ready = true;
    return agent;
}

// A chat on the daemon only parks the caller's value as the pending switch, for the screen to
// confirm. A draft, built with Chat(true), has no such step and changes its agent directly.
TEST(ComposerAgentSwitch, AChatOnTheDaemonWaitsForConfirmationADraftTakesItAtOnce)
{
    {
        Chat chat;
        QSignalSpy pending(chat.bar.get(), &ComposerBar::pendingSwitchChanged);
        chat.bar->switchAgent(agentNamed("codex"), {{"model", "o4"}}, QVariant(QStringLiteral("the switch")));
        // Gives anything queued by the switch time to run, so that the unchanged agent and the
        // empty request list below are meaningful.
        drain();
        EXPECT_EQ(chat.bar->pendingSwitch(), QVariant(QStringLiteral("the switch")));
        EXPECT_EQ(pending.count(), 1);
        // Nothing changed and nothing was sent.
        EXPECT_EQ(chat.model->info().agent, QStringLiteral("claude"));
        EXPECT_TRUE(chat.link.requests.isEmpty());
        chat.bar->clearPendingSwitch();
        EXPECT_FALSE(chat.bar->pendingSwitch().isValid());
    }
    {
        Chat draft(true);
        draft.bar->switchAgent(agentNamed("codex"), {{"model", "o4"}}, QVariant(QStringLiteral("the switch")));
        // The draft's agent changes some time after the call returns, so it is waited for.
        EXPECT_TRUE(eventually([&] { return draft.model->info().agent == QLatin1String("codex"); }));
        EXPECT_FALSE(draft.bar->pendingSwitch().isValid());
    }
}

TEST(ComposerAppearing, ADraftsFieldTakesTheKeyboard)
{
    Chat chat;
    chat.bar->appeared();
    EXPECT_FALSE(chat.bar->fieldFocused());
    Chat draft(true);
    draft.bar->appeared();
    EXPECT_TRUE(draft.bar->fieldFocused());
}

TEST(ComposerAttach, TheMenuOpensTheChoosersAndAPhotoPickTakesSixImagesAtMost)
{
    Chat chat;
    chat.bar->attachments().choosePhotos();
    EXPECT_TRUE(chat.bar->attachments().pickingPhotos());
    EXPECT_FALSE(chat.bar->attachments().importingImages());
    chat.bar->attachments().chooseFiles();
    EXPECT_TRUE(chat.bar->attachments().importingImages());

    QList<QUrl> urls;
    // The text file stands first on purpose: if it counted towards the limit, only five photos
    // would be taken.
    urls.append(QUrl::fromLocalFile(chat.writeFile("notes.txt", "not a photo")));
    for (int i = 0; i < 8; ++i)
        urls.append(QUrl::fromLocalFile(chat.writeFile(QStringLiteral("p%1.png").arg(i), pngBytes(QByteArray::number(i)))));
    // Connected before the pick starts, so that the one signal at its end cannot be missed.
    QSignalSpy done(&chat.bar->attachments(), &ComposerAttachmentTray::imagesDone);
    chat.bar->attachments().takePhotoURLs(urls);
    ASSERT_TRUE(eventually([&] { return done.count() == 1; }));
    const auto images = chat.model->composerImages();
    // Nine files are offered, eight of them photos. Each photo's bytes carry its number, so the
    // loop below proves that p0 to p5 were taken, in order.
    ASSERT_EQ(images.size(), ComposerAttachmentTray::photosAtOnce);
    for (int i = 0; i < images.size(); ++i)
        EXPECT_EQ(images.at(i).data, pngBytes(QByteArray::number(i)));
    // The text file is no photo: it is left out, not attached as a file.
    EXPECT_TRUE(chat.model->composerFiles().isEmpty());
}

// Both kinds of slash split a path, whatever the platform, and empty pieces are dropped. The
// doubled separators and the leading and trailing slash therefore leave no blank words.
TEST(ComposerDictationWords, ProductServerAgentFolderPiecesAndTitle)
{
    EXPECT_EQ(ComposerSpeech::splitPath(QStringLiteral("C:\\Users\\me\\\\repo")), (QStringList{"C:", "Users", "me", "repo"}));
    EXPECT_EQ(ComposerSpeech::splitPath(QStringLiteral("/srv//app/")), (QStringList{"srv", "app"}));
    EXPECT_TRUE(ComposerSpeech::splitPath(QString()).isEmpty());

    Chat chat;
    // No title: the words end with the last folder piece.
    EXPECT_EQ(chat.bar->speech().dictationWords(), (QStringList{"Vantle", "vantled", "Claude", "box", "srv", "app"}));
    auto info = chat.model->info();
    info.cwd = QStringLiteral("D:\\work\\site");
    info.title = QStringLiteral("Fix the login page");
    // The new folder gives three pieces, with the drive "D:" as one of them, and the title follows
    // as a single phrase instead of being split into words.
    chat.model->setInfo(info);
    EXPECT_EQ(chat.bar->speech().dictationWords(),
              (QStringList{"Vantle", "vantled", "Claude", "box", "D:", "work", "site", "Fix the login page"}));
}

// Only keys for OPENAI_API_KEY are candidates. The default is matched by fingerprint, and when it
// names no such key the first candidate is used.
TEST(ComposerDictationKey, TheDefaultOpenAIKeyElseTheFirstElseNone)
{
    auto key = [](const QString &fingerprint, const QString &env) {
        ApiKey k;
        k.fingerprint = fingerprint;
        k.envName = env;
        return k;
    };
    const QList<ApiKey> keys{key("anthropic", "ANTHROPIC_API_KEY"), key("first", "OPENAI_API_KEY"),
                             key("second", "OPENAI_API_KEY")};
    QStringList reads;
    // Notes each fingerprint it is asked for and plays the two failures: a locked vault throws, a
    // missing secret gives nothing. In both cases dictationKey must return no key and let no
    // exception out.
    const ComposerSpeech::SecretReader reader = [&reads](const QString &fingerprint) -> std::optional<QString> {
        reads.append(fingerprint);
        if (fingerprint == QLatin1String("locked"))
            throw VaultError::unavailable();
        if (fingerprint == QLatin1String("gone"))
            return std::nullopt;
        return QStringLiteral("sk-") + fingerprint;
    };
    const struct {
        // Printed when a row fails, since the rows are hard to tell apart by their values.
        const char *what;
        QList<ApiKey> keys;
        QMap<QString, QString> defaults;
        std::optional<QString> secret;
    } cases[] = {
        {"default key", keys, {{"OPENAI_API_KEY", "second"}}, QStringLiteral("sk-second")},
        {"no default: the first", keys, {{"ANTHROPIC_API_KEY", "anthropic"}}, QStringLiteral("sk-first")},
        {"default names a missing key", keys, {{"OPENAI_API_KEY", "nowhere"}}, QStringLiteral("sk-first")},
        {"no OpenAI key", {key("anthropic", "ANTHROPIC_API_KEY")}, {}, std::nullopt},
        {"vault locked", {key("locked", "OPENAI_API_KEY")}, {}, std::nullopt},
        {"secret gone", {key("gone", "OPENAI_API_KEY")}, {}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComposerSpeech::dictationKey(c.keys, c.defaults, reader), c.secret) << c.what;
    // Only the chosen key's secret is read.
    reads.clear();
    ComposerSpeech::dictationKey(keys, {{"OPENAI_API_KEY", "second"}}, reader);
    // "first" would fit too, but its secret must not be read once the default has been chosen.
    EXPECT_EQ(reads, QStringList{"second"});
}

// The order of the members matters. Dictation is built from the audio and recognizer above it, and
// the chat, whose bar is given a pointer to the dictation, comes last and so is destroyed first.
class ComposerDictationTest : public ::testing::Test {
protected:
    // The bar gets the address of the fixture's own dictation, so the tests can watch its state
    // directly while driving it through the bar.
    void SetUp() override
    {
        recognizer->segments = {QStringLiteral("spoken words")};
        chat.bar->speech().setDictation(&dictation);
    }
    // Ends a recording that a test left running, while all the members still exist.
    void TearDown() override { dictation.cancel(); }

    // Returns once the recording is really running, as it starts asynchronously. A failed
    // assertion here leaves only this helper; the test body goes on.
    void record()
    {
        chat.bar->speech().startDictation();
        ASSERT_TRUE(eventually([&] { return dictation.isRecording(); }));
    }

    ScopedManualClock time;
    std::shared_ptr<FakeAudioInput> audio = std::make_shared<FakeAudioInput>();
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    Dictation dictation{Dictation::Services{audio, recognizer, {}}};
    Chat chat;
};

TEST_F(ComposerDictationTest, ADictationStartsWithTheWordsAndItsTextLandsInTheComposer)
{
    // Text already in the field shows how the words are joined: they are appended after a single
    // space, giving "Note: spoken words".
    chat.bar->editText("Note:");
    record();
    // While it records nothing can be sent.
    EXPECT_TRUE(chat.bar->speech().dictationBusy());
    EXPECT_FALSE(chat.bar->canSend());
    // Time stands still on the manual clock, so the recording has a length only because of this
    // step.
    time.clock.advanceSeconds(2);
    chat.bar->speech().finishDictation();
    ASSERT_TRUE(eventually([&] { return chat.model->composerText() == QLatin1String("Note: spoken words"); }));
    // The recognizer must have been handed the chat's own words as hints.
    EXPECT_EQ(recognizer->lastPhrases, chat.bar->speech().dictationWords());
    EXPECT_FALSE(chat.bar->speech().dictationBusy());
    EXPECT_TRUE(chat.bar->canSend());
}

TEST_F(ComposerDictationTest, LeavingTheScreenDropsARecordingTheBackgroundTranscribesIt)
{
    record();
    // Leaving discards the recording at once: the state is idle without waiting, and the
    // recognizer was never called.
    chat.bar->disappeared();
    EXPECT_EQ(dictation.state().kind, Dictation::State::Kind::idle);
    EXPECT_TRUE(recognizer->calls.isEmpty());

    // The same dictation can record again after being dropped.
    record();
    time.clock.advanceSeconds(2);
    chat.bar->wentToBackground();
    ASSERT_TRUE(eventually([&] { return chat.model->composerText() == QLatin1String("spoken words"); }));
    // Going to the background while idle does nothing.
    chat.bar->wentToBackground();
    drain();
    // Still the one call from the first move to the background; the second found no recording to
    // transcribe.
    EXPECT_EQ(recognizer->calls.size(), 1);
}

TEST_F(ComposerDictationTest, AFailedDictationShowsInTheStatusLineWithItsRetry)
{
    // The fake recognizer gets a stored exception, so the failure comes from transcribing and not
    // from recording.
    recognizer->error = std::make_exception_ptr(std::runtime_error("no recognizer"));
    record();
    time.clock.advanceSeconds(2);
    chat.bar->speech().finishDictation();
    ASSERT_TRUE(eventually([&] { return dictation.isFailed(); }));
    const auto line = chat.bar->statusLine();
    EXPECT_EQ(line.value("kind").toString(), QStringLiteral("dictationFailed"));
    EXPECT_EQ(line.value("text").toString(), dictation.failureMessage());
    // Compared with the dictation's own state and not a fixed value, as the line only passes on
    // whether a retry is possible.
    EXPECT_EQ(line.value("retry").toBool(), dictation.state().canRetry);
    // Cancelling also clears a failure that is already showing.
    chat.bar->speech().cancelDictation();
    EXPECT_EQ(chat.bar->statusLine().value("kind").toString(), QString());
}

TEST(ComposerRepeatChoice, TheOptionsWriteTheStoredChoiceAndOfferWeekdaysByVersion)
{
    Chat chat;
    chat.server.version = QStringLiteral("0.5.0");
    // Reads the rows anew on each call, so the same check works after the stored choice has
    // changed.
    auto kinds = [&] {
        QStringList out;
        for (const auto &row : chat.bar->repeat().repeatKinds())
            out.append(row.toMap().value("value").toString());
        return out;
    };
    // Nothing is stored yet, so this is the default.
    EXPECT_EQ(chat.bar->repeat().repeatKind(), QStringLiteral("daily"));
    EXPECT_FALSE(chat.bar->repeat().allowsWeekdays());
    EXPECT_EQ(kinds(), (QStringList{"hourly", "daily", "weekly"}));
    // A weekdays choice already held stays on offer.
    chat.defaults.setString("repeat.kind", "weekdays");
    // The version is still 0.5.0, which does not allow weekdays. The option appears, between daily
    // and weekly, only because it is the stored choice and would otherwise be missing from the
    // list.
    EXPECT_EQ(kinds(), (QStringList{"hourly", "daily", "weekdays", "weekly"}));
    chat.server.version = QStringLiteral("0.5.1");
    EXPECT_TRUE(chat.bar->repeat().allowsWeekdays());

    // Created after the direct write to the defaults, so it counts only what the setters below
    // emit.
    QSignalSpy changed(&chat.bar->repeat(), &ComposerRepeatOptions::repeatChoiceChanged);
    chat.bar->repeat().setRepeatKind("weekly");
    chat.bar->repeat().setRepeatWeekday("friday");
    chat.bar->repeat().setRepeatTime("18:30");
    chat.bar->repeat().setRepeatKind("Weekly"); // not a kind: ignored
    // Three accepted values, three signals. The capitalised "Weekly" neither signals nor
    // overwrites the stored kind.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(chat.defaults.stringValue("repeat.kind"), QStringLiteral("weekly"));
    EXPECT_EQ(chat.defaults.stringValue("repeat.weekday"), QStringLiteral("friday"));
    EXPECT_EQ(chat.defaults.stringValue("repeat.time"), QStringLiteral("18:30"));
    // How the time reads depends on the locale, so only the part before it is compared.
    EXPECT_TRUE(chat.bar->repeat().repeatSummary().startsWith(QStringLiteral("every Friday at ")));
    EXPECT_TRUE(
        chat.bar->repeat().repeatOptionsNote().startsWith(QStringLiteral("Sends the message now, then every Friday at ")));
}

TEST(ComposerRepeatChoice, Phrases)
{
    // Times read in the short style without seconds, here in 24-hour British English.
    const QLocale before;
    // The default locale belongs to the whole process, so the old one is kept and put back at the
    // end. EXPECT checks do not leave the test on failure, so that line is reached.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QString nine = QStringLiteral("09:05");
    const struct {
        // A time that parses is written anew in the locale's style, so "9:5" becomes 09:05. One
        // that does not fit hours and minutes, such as 25:00, 09:00:30 or ab:cd, is shown as it
        // was stored.
        ScheduleEvery every;
        QString phrase;
    } cases[] = {
        {ScheduleEvery{ScheduleEvery::Hourly{0}}, "every hour"},
        {ScheduleEvery{ScheduleEvery::Hourly{5}}, "every hour at :05"},
        {ScheduleEvery{ScheduleEvery::Minutes{30}}, "every 30 minutes"},
        {ScheduleEvery{ScheduleEvery::Daily{"9:5"}}, "daily at " + nine},
        {ScheduleEvery{ScheduleEvery::Daily{"25:00"}}, "daily at 25:00"},
        {ScheduleEvery{ScheduleEvery::Weekdays{"09:00:30"}}, "on weekdays at 09:00:30"},
        {ScheduleEvery{ScheduleEvery::Weekly{"friday", "ab:cd"}}, "every Friday at ab:cd"},
        {ScheduleEvery{ScheduleEvery::Monthly{1, "09:05"}}, "monthly on day 1 at " + nine},
        {ScheduleEvery{ScheduleEvery::Unknown{}}, "on a schedule"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RepeatChoice::phrase(c.every), c.phrase);
    QLocale::setDefault(QLocale::c());
    // The C locale pads the hour as well, so 7:30 reads 07:30.
    EXPECT_EQ(RepeatChoice::phrase(ScheduleEvery{ScheduleEvery::Daily{"7:30"}}), QStringLiteral("daily at 07:30"));
    QLocale::setDefault(before);
}

// A notice needs a lit toggle and an attachment that will not repeat. A paste counts as text, so
// an empty field with a paste gets the milder sentence, while a field of only spaces counts as no
// text.
TEST(ComposerRepeatNotice, SaysUpFrontWhatARepeatCarries)
{
    const QString textOnly = QStringLiteral("Only the text repeats. Images and files go with this message once.");
    const QString nothing = QStringLiteral(
        "Nothing will repeat: only text repeats, and this message has none. Its images and files go once.");
    const struct {
        bool lit;
        QString text;
        bool image;
        bool paste;
        QString notice;
    } cases[] = {
        {false, "hello", true, false, ""}, {true, "hello", false, false, ""},  {true, "hello", true, false, textOnly},
        {true, "", true, true, textOnly},  {true, "  ", true, false, nothing},
    };
    for (const auto &c : cases) {
        Chat chat;
        chat.bar->repeat().setRepeatLit(c.lit);
        chat.bar->editText(c.text);
        if (c.image)
            chat.model->setComposerImages({ImageAttachment{QUuid::createUuid(), "image/png", pngBytes()}});
        if (c.paste)
            chat.model->setComposerPastes({PastedText{QUuid::createUuid(), "a long log", 1, 10}});
        EXPECT_EQ(chat.bar->repeat().repeatNotice(), c.notice) << c.text.toStdString();
    }
    // No notice where no repeat is offered.
    Chat old;
    old.server.version = QStringLiteral("0.4.0");
    // The toggle is lit and an image attached, as in the rows that do give a notice, so the old
    // version alone keeps it empty.
    old.bar->repeat().setRepeatLit(true);
    old.model->setComposerImages({ImageAttachment{QUuid::createUuid(), "image/png", pngBytes()}});
    EXPECT_EQ(old.bar->repeat().repeatNotice(), QString());
}

} // namespace
