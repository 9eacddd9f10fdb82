// The whole exchange through the test daemon: a message with typed text, an image, a file and a
// long paste goes from the composer to the daemon as one prompt, and the agent's streamed reply
// arrives in the chat's model.

#include "../session/DaemonLink.h"
#include "ComposerFakes.h"
#include "GuardedTask.h"
#include "TestDaemonProcess.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace chat_flow;
using namespace composer_test;
using testing_support::eventually;

namespace {

// The fakes here are the server connection and the image preparer; the chat itself talks to the
// test daemon over its socket. The message is checked twice: by the agent's reply, and by what the
// daemon's history holds.
TEST(ComposerFlow, AMessageWithEveryKindOfAttachmentReachesTheDaemonAndTheReplyStreamsIn)
{
    testing_support::TestDaemonProcess daemon;
    auto relay = std::make_shared<EventRelay>();
    SessionLink link;
    link.session = await(openSession(daemon.socketPath(), relay));
    const auto created = call(link, "session.create", {{"agent", "claude"}, {"cwd", "/tmp"}});
    SessionModel model(SessionInfo::fromJson(created.value("session")), &link, true);
    // The relay is needed to open the session, and the model needs the session created over it, so
    // the relay learns of the model only now. This comes before attach() so that events from then
    // on have somewhere to go.
    relay->model = &model;
    await(model.attach());

    QTemporaryDir home;
    Defaults defaults(home.filePath("defaults.json"));
    FakeServer server;
    ComposerBar bar(&model, &server, QStringLiteral("box"), &defaults);
    bar.attachments().setImagePreparer([](ImageSource source) { return QtFuture::makeReadyFuture(standInPrepare(source)); });

    const QByteArray picture = pngBytes("a picture");
    QFile png(home.filePath("shot.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(picture);
    // Closing writes out what is still buffered, so attachURLs() reads the whole file.
    png.close();
    QFile notes(home.filePath("notes.md"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("# Notes\n");
    notes.close();

    QSignalSpy imagesDone(&bar.attachments(), &ComposerAttachmentTray::imagesDone);
    bar.attachments().attachURLs({QUrl::fromLocalFile(png.fileName()), QUrl::fromLocalFile(notes.fileName())});
    // The picture is attached asynchronously, and the four parts expected below depend on it being
    // in the model before send().
    ASSERT_TRUE(eventually([&] { return imagesDone.count() == 1; }));
    // 50 lines of 14 characters are 700 in all, so it is the line count that makes this a long
    // paste.
    const QString log = QString("error at line\n").repeated(50);
    // The two spaces at the end are trimmed on sending: the text part read back below stops at the
    // question mark.
    bar.editText(QStringLiteral("Why does this fail?  "));
    EXPECT_TRUE(bar.attachments().takeLongPaste(log)); // the text field hands a long paste over whole
    ASSERT_EQ(model.composerPastes().size(), 1);
    ASSERT_TRUE(bar.canSend());

    QSignalSpy sent(&bar, &ComposerBar::sent);
    bar.send(false);
    ASSERT_TRUE(eventually([&] { return sent.count() == 1; }));
    EXPECT_TRUE(sent.first().first().toBool());
    EXPECT_TRUE(model.composerText().isEmpty());

    // The reply streams in: the agent read the typed text and the paste.
    const QString reply = QStringLiteral("You said: Why does this fail?\n") + log + u'.';
    // The reply grows as it streams, so the whole text is compared. The model must also have
    // stopped working, so that the turn is over before the history is read.
    ASSERT_TRUE(eventually([&] {
        for (const auto &item : model.state.items)
            if (const auto *agent = item.as<AgentMessageItem>(); agent && agent->text == reply)
                return !model.isWorking();
        return false;
    }));

    // What the daemon recorded of the prompt: the parts in order, bytes intact.
    const auto history = call(link, "session.history", {{"session_id", model.chatID()}, {"before_seq", 1000000}});
    QJsonArray content;
    for (const auto &envelope : history.value("events").toArray()) {
        const auto event = envelope.toObject().value("event").toObject();
        if (event.value("type").toString() == QLatin1String("user_message"))
            content = event.value("content").toArray();
    }
    // Attachments come first, then the typed text, then the paste as a text part of its own. On
    // failure only the first 2000 bytes are printed, as the parts carry base64 data.
    ASSERT_EQ(content.size(), 4) << QJsonDocument(content).toJson().left(2000).toStdString();
    EXPECT_EQ(content.at(0).toObject().value("type").toString(), QStringLiteral("image"));
    EXPECT_EQ(content.at(0).toObject().value("mime_type").toString(), QStringLiteral("image/png"));
    EXPECT_EQ(QByteArray::fromBase64(content.at(0).toObject().value("data").toString().toLatin1()), picture);
    const auto file = content.at(1).toObject();
    EXPECT_EQ(file.value("type").toString(), QStringLiteral("file"));
    EXPECT_EQ(file.value("name").toString(), QStringLiteral("notes.md"));
    EXPECT_EQ(QByteArray::fromBase64(file.value("data").toString().toLatin1()), QByteArray("# Notes\n"));
    EXPECT_EQ(content.at(2).toObject().value("text").toString(), QStringLiteral("Why does this fail?"));
    // Unlike the typed text, the paste is not trimmed: its last newline is still there.
    EXPECT_EQ(content.at(3).toObject().value("text").toString(), log);

    // The model is destroyed before the relay and the link, being declared after them, so the
    // relay must let go of it first.
    relay->model = nullptr;
    link.session->close();
}

} // namespace
