// The composer as a person sees it: the send or stop button and its state, the placeholder, the
// strips with their chips, the slash-command menu and the status line.

#include "ComposerFakes.h"
#include "ViewTest.h"
#include "chat/composer/Dictation.h"
#include "chat/composer/PastedTextRules.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "testing/FakeAudioInput.h"
#include "testing/FakeSpeechRecognizer.h"

#include <QFont>
#include <QTest>

#include <gtest/gtest.h>

using namespace composer_test;

namespace {

// The chat exists before the view does, so a test can set its state first and have show() load the
// composer already in that state, or change it afterwards and watch the view follow.
class ComposerView : public ViewTest {
protected:
    Chat chat;

    QObject *show()
    {
        // The view receives a plain pointer and chat.bar keeps the object. A failed load comes
        // back as null, which is why the tests assert on show() before they look up any item.
        return load(QStringLiteral("Vantle.Composer"), QStringLiteral("ComposerBarView"),
                    {{"bar", QVariant::fromValue<QObject *>(chat.bar.get())}, {"width", 640}}, QSize(640, 320));
    }
};

TEST_F(ComposerView, AnEmptyComposerOffersADisabledSend)
{
    ASSERT_TRUE(show());
    EXPECT_TRUE(visible("send"));
    // The button stays in place without text or attachments and is only disabled, so visible and
    // enabled are checked separately.
    EXPECT_FALSE(enabled("send"));
    EXPECT_FALSE(visible("stop"));
    EXPECT_EQ(property("composerText", "placeholderText").toString(), QStringLiteral("Message Claude"));
    for (const char *hidden : {"imageStrip", "fileStrip", "pasteStrip", "slashMenu", "statusLine", "requirement"})
        EXPECT_FALSE(visible(hidden)) << hidden;
}

TEST_F(ComposerView, TheFieldFollowsTheChatTextSize)
{
    ASSERT_TRUE(show());
    // The usual size is read from the view instead of being written here, so the last check proves
    // a return to whatever the field started with.
    const int standard = property("composerText", "font").value<QFont>().pixelSize();
    const double standardLine = property("field", "lineHeight").toDouble();
    // The setting lives in the shared defaults, outside this fixture. It has to be removed again
    // below, or later tests in the same process would run with large text.
    Defaults::shared().setString(QStringLiteral("chat.textSize"), QStringLiteral("large"));
    view_test::drain();
    // 13 × 8 / 7 is about 14.86, which rounds to 15 pixels.
    EXPECT_EQ(property("composerText", "font").value<QFont>().pixelSize(), 15) << "13 points at 8/7";
    EXPECT_GT(property("field", "lineHeight").toDouble(), standardLine) << "the lines it grows by are measured again";
    Defaults::shared().remove(QStringLiteral("chat.textSize"));
    view_test::drain();
    EXPECT_EQ(property("composerText", "font").value<QFont>().pixelSize(), standard);
}

TEST_F(ComposerView, TypingEnablesSendAndTheStripsShowTheAttachments)
{
    ASSERT_TRUE(show());
    // Sets the text on the field itself, so the change travels from the view to the model. Tests
    // that call editText go the other way.
    item("composerText")->setProperty("text", QStringLiteral("hello"));
    view_test::drain();
    EXPECT_EQ(chat.model->composerText(), QStringLiteral("hello"));
    EXPECT_TRUE(enabled("send"));

    chat.model->setComposerImages({ImageAttachment{QUuid::createUuid(), "image/png", pngBytes()}});
    chat.model->setComposerFiles({FileAttachment{QUuid::createUuid(), "report.pdf", "application/pdf", "12345"}});
    // Forty-five repeats end in a line break. The summary must say 45 lines, so the empty piece
    // after the last break is not counted.
    chat.model->setComposerPastes({PastedTextRules::make(QString("x\n").repeated(45))});
    view_test::drain();
    EXPECT_TRUE(visible("imageStrip"));
    EXPECT_TRUE(visible("fileStrip"));
    EXPECT_TRUE(visible("pasteStrip"));
    EXPECT_EQ(text("fileName"), QStringLiteral("report.pdf"));
    // The size comes from the file's data, the five characters "12345" given above.
    EXPECT_EQ(text("fileSize"), QStringLiteral("5 bytes"));
    EXPECT_TRUE(text("pasteSummary").endsWith(QStringLiteral("45 lines")));

    // The strips place their cards when the window is next laid out, which a busy machine may
    // put off: a frame first, so the click lands on the card's button.
    grab();
    // The number in the name is the file's position in the strip. Removing the only file empties
    // the model's list, and that hides the strip.
    click("removeFile0");
    view_test::drain();
    EXPECT_TRUE(chat.model->composerFiles().isEmpty());
    EXPECT_FALSE(visible("fileStrip"));
}

TEST_F(ComposerView, TheSlashMenuListsMatchesAndAClickPicks)
{
    chat.model->setCommands({SlashCommand{"compact", QStringLiteral("Summarise the chat"), std::nullopt},
                             SlashCommand{"clear", std::nullopt, SlashCommand::Input{QStringLiteral("<scope>")}}});
    ASSERT_TRUE(show());
    // Both commands start with "c", so they keep the order they were given: compact is row 0 and
    // clear is row 1.
    chat.bar->editText("/c");
    view_test::drain();
    ASSERT_TRUE(visible("slashMenu"));
    EXPECT_EQ(property("slashList", "count").toInt(), 2);
    // The list makes its rows when it is next laid out, which a busy machine may put off.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Drawing a frame on each try forces the layout that creates the rows, so the wait does
        // not depend on the window redrawing by itself.
        grab();
        return item(QStringLiteral("slashRow1")) != nullptr;
    }));
    click("slashRow1");
    view_test::drain();
    // A click gives the same result as Tab: the name and a space. The space ends the match and
    // closes the menu, and the field must show the same text as the model.
    EXPECT_EQ(chat.model->composerText(), QStringLiteral("/clear "));
    EXPECT_FALSE(visible("slashMenu"));
    EXPECT_EQ(property("composerText", "text").toString(), QStringLiteral("/clear "));
}

TEST_F(ComposerView, AWorkingAgentShowsStopAndAnUnattachedChatSaysWhy)
{
    chat.setWorking(true);
    // Three separate facts meet here: a running turn shows the stop button, a detached chat with a
    // failed link shows the status line, and the login flag adds the button to it.
    chat.model->setIsAttached(false);
    chat.server.state = ComposerServer::Link::failed;
    chat.server.login = true;
    ASSERT_TRUE(show());
    EXPECT_TRUE(visible("stop"));
    EXPECT_FALSE(visible("send"));
    EXPECT_TRUE(visible("statusLine"));
    EXPECT_EQ(text("statusText"), QStringLiteral("Not connected. Messages go once it's back."));
    EXPECT_TRUE(visible("logIn"));
    click("logIn");
    EXPECT_EQ(chat.server.logIns, 1);

    // Text in the composer swaps stop for send even though the agent is still working, so a
    // message can be queued during a turn.
    chat.bar->editText("queued next");
    view_test::drain();
    EXPECT_TRUE(visible("send"));
    EXPECT_FALSE(visible("stop"));
}

TEST_F(ComposerView, TheFieldsKeysSendBreakLinesAndWorkTheMenu)
{
    chat.setCommands({"compact", "clear"});
    ASSERT_TRUE(show());
    // Simulated keys go to the window, which hands them to the item with focus. Without this the
    // field would not see them.
    item("composerText")->forceActiveFocus();
    chat.bar->editText("/c");
    view_test::drain();
    QTest::keyClick(window(), Qt::Key_Down);
    EXPECT_EQ(chat.bar->slash().highlightedRow(), 1);
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(visible("slashMenu"));

    // This text has no leading slash, so no menu is open and Return belongs to the field again.
    chat.bar->editText("first line");
    view_test::drain();
    // "first line" is 10 characters long, so this puts the cursor at the end and the line break
    // lands after the last word.
    item("composerText")->setProperty("cursorPosition", 10);
    QTest::keyClick(window(), Qt::Key_Return, Qt::ShiftModifier);
    view_test::drain();
    EXPECT_EQ(chat.model->composerText(), QStringLiteral("first line\n"));
    EXPECT_TRUE(chat.link.prompts().isEmpty());
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(testing_support::eventually([&] { return chat.link.prompts().size() == 1; }));
    // The model held "first line\n" just before Return, yet the prompt carries no break: white
    // space at the end is dropped on sending.
    EXPECT_EQ(partsOf(chat.link.prompts().first().params), QStringList{"text:first line"});
    EXPECT_TRUE(property("composerText", "text").toString().isEmpty());
}

TEST_F(ComposerView, WhileDictatingTheDictationBarStandsInForTheFieldAndButtons)
{
    // Declared before the dictation, so the manual clock is in place when the dictation is made
    // and is destroyed after it.
    ScopedManualClock time;
    auto recognizer = std::make_shared<FakeSpeechRecognizer>();
    Dictation dictation{Dictation::Services{std::make_shared<FakeAudioInput>(), recognizer, {}}};
    chat.bar->speech().setDictation(&dictation);
    ASSERT_TRUE(show());
    EXPECT_TRUE(visible("mic"));
    EXPECT_FALSE(visible("dictationBar"));

    click("mic");
    // Recording starts asynchronously after the click, so the view is checked only once the
    // dictation reports it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dictation.isRecording(); }));
    view_test::drain();
    EXPECT_TRUE(visible("dictationBar"));
    for (const char *hidden : {"field", "mic", "send", "stop", "requirement"})
        EXPECT_FALSE(visible(hidden)) << hidden;
    // The attach button is not among the hidden items above: it is only disabled while recording.
    EXPECT_FALSE(enabled("attach"));

    // Discarding brings the field back with nothing added.
    click("discard");
    view_test::drain();
    EXPECT_EQ(dictation.state().kind, Dictation::State::Kind::idle);
    EXPECT_TRUE(visible("field"));
    EXPECT_TRUE(visible("send"));
    EXPECT_TRUE(enabled("attach"));
    EXPECT_TRUE(chat.model->composerText().isEmpty());
}

TEST_F(ComposerView, TheRepeatButtonOpensItsOptionsWhichArmItAndSaysWhatARepeatCarries)
{
    chat.bar->editText("nightly report");
    ASSERT_TRUE(show());
    EXPECT_TRUE(visible("repeatOff"));
    EXPECT_FALSE(visible("repeatOn"));
    EXPECT_FALSE(visible("repeatNotice"));

    // A click opens the options and arms nothing; closed again, the message still goes once.
    click("repeatOff");
    view_test::drain();
    EXPECT_FALSE(chat.bar->repeat().repeatLit());
    EXPECT_TRUE(chat.bar->repeat().showingRepeatOptions());
    // The options appear some time after the state says they are open, and a click needs the
    // button to be on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("repeatArm"); }));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.bar->repeat().showingRepeatOptions(); }));
    EXPECT_FALSE(chat.bar->repeat().repeatLit());
    EXPECT_TRUE(visible("repeatOff"));

    // "Turn On" in them arms it.
    click("repeatOff");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("repeatArm"); }));
    click("repeatArm");
    view_test::drain();
    EXPECT_TRUE(chat.bar->repeat().repeatLit());
    EXPECT_FALSE(chat.bar->repeat().showingRepeatOptions());
    EXPECT_TRUE(visible("repeatOn"));
    // Once the repeat is armed, its phrase opens the same options. They then have no button for
    // turning it on, since there is nothing left to arm.
    click("repeatPhrase");
    view_test::drain();
    EXPECT_TRUE(chat.bar->repeat().showingRepeatOptions());
    EXPECT_FALSE(visible("repeatArm"));
    // Only the start is compared, because the time of day that follows is not fixed by this test.
    EXPECT_TRUE(text("repeatPhrase").startsWith(QStringLiteral("· daily at ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("repeatOptionsNote"); }));
    EXPECT_TRUE(text("repeatOptionsNote").startsWith(QStringLiteral("Sends the message now, then daily at ")));

    // An image with the text: the notice says only the text repeats.
    chat.model->setComposerImages({ImageAttachment{QUuid::createUuid(), "image/png", pngBytes()}});
    view_test::drain();
    EXPECT_TRUE(visible("repeatNotice"));
    EXPECT_EQ(text("repeatNotice"), chat.bar->repeat().repeatNotice());

    // Switching the repeat off also closes the options that were still open, and the notice goes
    // although the image is still attached.
    click("repeatOn");
    view_test::drain();
    EXPECT_FALSE(chat.bar->repeat().repeatLit());
    EXPECT_FALSE(chat.bar->repeat().showingRepeatOptions());
    EXPECT_FALSE(visible("repeatNotice"));

    // A choice made in the open options arms it too.
    chat.bar->repeat().openRepeat();
    chat.bar->repeat().setRepeatKind(QStringLiteral("hourly"));
    EXPECT_TRUE(chat.bar->repeat().repeatLit());
    chat.bar->repeat().setRepeatLit(false);

    // A chat that repeats already has no toggle.
    chat.server.scheduled = {QStringLiteral("chat-1")};
    // Assigning the list tells nobody. The signal is what makes the view look again at which chats
    // repeat.
    Q_EMIT chat.server.changed();
    view_test::drain();
    EXPECT_FALSE(visible("repeatToggle"));
}

TEST_F(ComposerView, AttachingOpensTheFileChooser)
{
    ASSERT_TRUE(show());
    click("attach");
    view_test::drain();
    // The click sets a flag on the attachments, and the chooser follows that flag in both
    // directions: clearing it below closes the dialog without a file being picked.
    EXPECT_TRUE(chat.bar->attachments().importingImages());
    EXPECT_TRUE(QTest::qWaitFor([&] { return property("fileChooser", "visible").toBool(); }));
    chat.bar->attachments().setImportingImages(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !property("fileChooser", "visible").toBool(); }));
}

} // namespace
