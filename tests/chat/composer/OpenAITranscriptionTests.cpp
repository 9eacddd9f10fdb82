/*
 * Checks the transcription client at two levels. The first tests call its pure functions for the
 * form body, the keyword hints and the error sentences; the rest send real requests to a local
 * HTTPS server through the TranscriptionRequest fixture. That fixture points the client at the
 * server with an environment variable, which some tests set again to try other addresses. Outcomes
 * are told apart by type: Failure for a request that got no usable status, DecodeError for a
 * success without text and TaskCancelled for a cancellation.
 */
#include "ClosedPort.h"
#include "chat/composer/OpenAITranscription.h"

#include "core/Clock.h"
#include "core/Errors.h"

#include "GuardedTask.h"
#include "HttpsDouble.h"
#include "TestSupport.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using OpenAITranscription::Failure;

const QByteArray prompt = OpenAITranscription::prompt;

// Spells out one form part by hand, with the fixed boundary "B", so the expected body does not
// come from the code under test.
QByteArray field(const QByteArray &name, const QByteArray &value)
{
    return "--B\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST(TranscriptionBody, HoldsTheFieldsThenTheRecording)
{
    // Of the four hints given below, "vantle" repeats "Vantle" in another case and "ab" is too
    // short, so two keywords[] parts remain. The recording comes last, after all the text fields.
    const QByteArray expected = field("model", "gpt-transcribe") + field("response_format", "json") + field("prompt", prompt)
        + field("keywords[]", "Vantle") + field("keywords[]", "src/app")
        + "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"dictation.m4a\"\r\n"
          "Content-Type: audio/mp4\r\n\r\nAUDIO\r\n--B--\r\n";
    EXPECT_EQ(
        OpenAITranscription::formBody(
            "B", "AUDIO", {QStringLiteral("Vantle"), QStringLiteral("vantle"), QStringLiteral("ab"), QStringLiteral("src/app")}),
        expected);
    // Without hints: model, response format, prompt and the file.
    EXPECT_EQ(OpenAITranscription::formBody("B", "AUDIO", {}).count("--B\r\n"), 4);
}

TEST(TranscriptionBody, HintsAreCleanedAndCounted)
{
    struct Case {
        QStringList given;
        QStringList sent;
    };
    QStringList many;
    for (int i = 0; i < 25; ++i)
        many.append(QStringLiteral("word%1").arg(i));
    // Repeats are found regardless of case and the first spelling stays. Length is judged after
    // cleaning: "< x >" loses its brackets and spaces, leaving one character, and is dropped. The
    // accented pair is four code units but two visible characters, so it is too short as well. Of
    // 25 words the first 20 are sent.
    const Case cases[] = {
        {{QStringLiteral("Vantle"), QStringLiteral("VANTLE"), QStringLiteral("ok")}, {QStringLiteral("Vantle")}},
        // A two-line folder name becomes one line.
        {{QStringLiteral("My\nProject"), QStringLiteral("a\r\n\r\nb c")},
         {QStringLiteral("My Project"), QStringLiteral("a b c")}},
        {{QStringLiteral("<tag>"), QStringLiteral(" \tpadded\t "), QStringLiteral("< x >")},
         {QStringLiteral("tag"), QStringLiteral("padded")}},
        // 60 characters are kept, 61 are not; a character is what a reader sees.
        {{QString(60, QLatin1Char('x')), QString(61, QLatin1Char('y')), QStringLiteral("e\u0301e\u0301")},
         {QString(60, QLatin1Char('x'))}},
        {many, many.mid(0, 20)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OpenAITranscription::keywordHints(c.given), c.sent) << qPrintable(c.given.join(QLatin1Char('|')));
}

TEST(TranscriptionFailure, SentencesNameTheCause)
{
    struct Case {
        Failure failure;
        QString sentence;
    };
    const QString start = QStringLiteral("Couldn't turn your recording into text: ");
    // Each failure holds a status, the service's message and whether it timed out. Status 0 means
    // no answer, so a message is ignored there. The message is normally added at the end, but for
    // 401 the advice about API Keys takes its place.
    const Case cases[] = {
        {{0, {}, true}, start + QStringLiteral("OpenAI's transcription took too long.")},
        {{0, {}, false}, start + QStringLiteral("OpenAI couldn't be reached.")},
        {{0, QStringLiteral("ignored"), false}, start + QStringLiteral("OpenAI couldn't be reached.")},
        {{400, QStringLiteral("Bad file."), false}, start + QStringLiteral("OpenAI couldn't use the recording. Bad file.")},
        {{413, {}, false}, start + QStringLiteral("OpenAI couldn't use the recording.")},
        {{415, {}, false}, start + QStringLiteral("OpenAI couldn't use the recording.")},
        {{401, QStringLiteral("Incorrect API key."), false},
         start + QStringLiteral("your OpenAI key was refused. Check it in API Keys.")},
        {{403, {}, false}, start + QStringLiteral("your OpenAI key isn't allowed to transcribe audio.")},
        {{429, QStringLiteral("Slow down."), false},
         start + QStringLiteral("your OpenAI key is over its rate limit or out of credit. Slow down.")},
        {{404, QStringLiteral("No such model."), false},
         start + QStringLiteral("OpenAI answered with an error (404). No such model.")},
        {{503, {}, false}, start + QStringLiteral("OpenAI had a problem.")},
        {{500, QStringLiteral("Oops."), false}, start + QStringLiteral("OpenAI had a problem. Oops.")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.failure.errorDescription(), c.sentence) << c.failure.status;
        // Checks that the same sentence survives the general route, where the error is only known
        // as an exception pointer.
        EXPECT_EQ(errorText(std::make_exception_ptr(c.failure)), c.sentence);
    }
}

class TranscriptionRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is a member, so it is already listening and its port is known by the time
        // SetUp runs.
        qputenv("VANTLE_OPENAI_API_BASE", service.base().toString().toUtf8());
        recording = dir.filePath(QStringLiteral("dictation-test.m4a"));
        QFile file(recording);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(audio);
    }
    // Other tests in the same process would otherwise be sent to a port that closes with this
    // fixture.
    void TearDown() override { qunsetenv("VANTLE_OPENAI_API_BASE"); }

    QString run(const QStringList &keywords = {})
    {
        return testing_support::awaitGuarded(
            OpenAITranscription::transcribe(recording, QStringLiteral("sk-test-secret"), keywords));
    }
    // Returns the Failure that run throws, so tests can compare it whole. Any other exception
    // passes through and fails the test. If nothing is thrown, the failure is reported and a
    // status of -1 is returned, which matches none of the expected values.
    Failure failure()
    {
        try {
            run();
        } catch (const Failure &f) {
            return f;
        }
        ADD_FAILURE() << "the request did not fail";
        return Failure(-1, {}, false);
    }

    // The length is given because the data starts with zero bytes, which would end an ordinary C
    // string: 4 bytes and 18 characters make 22. The literal is split because the "f" of "ftyp" is
    // a hex digit and would be read as part of \x20.
    const QByteArray audio = QByteArray("\0\0\0\x20"
                                        "ftypM4A fake audio",
                                        22);
    HttpsDouble service;
    QTemporaryDir dir;
    QString recording;
};

TEST_F(TranscriptionRequest, PostsTheRecordingWithTheKeyAndReturnsTheTrimmedText)
{
    service.answer(200, R"({"text":"  open the terminal\n"})");
    EXPECT_EQ(run({QStringLiteral("Vantle")}), QStringLiteral("open the terminal"));
    ASSERT_EQ(service.requests.size(), 1);
    const HttpsDouble::Request &request = service.requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/audio/transcriptions");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer sk-test-secret");
    const QByteArray type = request.headers.value("content-type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=vantle-")) << type.constData();
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    // "vantle-" and an upper-case UUID.
    EXPECT_EQ(boundary.size(), 7 + 36);
    // Upper-casing the whole boundary and then restoring the prefix gives the same text only if
    // the UUID was in upper case already.
    EXPECT_EQ(boundary, boundary.toUpper().replace("VANTLE-", "vantle-"));
    // The expected body is built with the boundary from the header, so a header and body that
    // disagree would fail here.
    EXPECT_EQ(request.body, OpenAITranscription::formBody(boundary, audio, {QStringLiteral("Vantle")}));
}

TEST_F(TranscriptionRequest, ErrorAnswersBecomeFailuresWithTheServicesMessage)
{
    service.answer(401, R"({"error":{"message":"Incorrect API key provided."}})");
    EXPECT_EQ(failure(), Failure(401, QStringLiteral("Incorrect API key provided."), false));
    service.answer(404, R"({"error":{"message":"The model does not exist."}})");
    EXPECT_EQ(failure(), Failure(404, QStringLiteral("The model does not exist."), false));
    // An empty body and one that isn't JSON both give a Failure with the status and no message,
    // rather than a decoding error.
    service.answer(503, "");
    EXPECT_EQ(failure(), Failure(503, QString(), false));
    service.answer(500, "<html>not json</html>");
    EXPECT_EQ(failure(), Failure(500, QString(), false));
}

TEST_F(TranscriptionRequest, ARedirectIsNotFollowed)
{
    // The target is on the same server, so a redirect that was followed would show up as a second
    // request.
    const QByteArray elsewhere = service.base().resolved(QUrl(QStringLiteral("steal"))).toEncoded();
    service.answer(HttpsDouble::Answer{307, {}, {{"Location", elsewhere}}, false});
    EXPECT_EQ(failure(), Failure(307, QString(), false));
    // The key went to the service's address only.
    ASSERT_EQ(service.requests.size(), 1);
    EXPECT_EQ(service.requests.first().path, "/v1/audio/transcriptions");
}

TEST_F(TranscriptionRequest, ASuccessWithoutTextIsADecodingError)
{
    // Valid JSON with status 200 but no "text" field: the service did answer, so this is not a
    // Failure.
    service.answer(200, R"({"words":[]})");
    EXPECT_THROW(run(), DecodeError);
}

TEST_F(TranscriptionRequest, ARequestThatStallsTimesOutOnTheAppClock)
{
    ScopedManualClock time;
    service.answer(HttpsDouble::Answer{200, {}, {}, true});
    testing_support::Pending<QString> pending(OpenAITranscription::transcribe(recording, QStringLiteral("sk-test-secret"), {}));
    // Waits until the server has the whole request, so the stall being timed is the wait for an
    // answer.
    ASSERT_TRUE(testing_support::eventually([&] { return service.requests.size() == 1; }));
    // The upload's last progress signal re-arms the time-out; on a busy machine it may come a little
    // after the server has the request, so let it arrive before the clock moves.
    QTest::qWait(300);
    testing_support::drainEvents();
    // The time-out must lie after 44 seconds and no later than 45.5. Draining events before the
    // check gives a time-out that came too early the chance to show.
    time.clock.advanceSeconds(44);
    testing_support::drainEvents();
    EXPECT_FALSE(pending.done());
    time.clock.advanceSeconds(1.5);
    try {
        pending.result();
        ADD_FAILURE() << "the request did not time out";
    } catch (const Failure &f) {
        // The true is what separates a time-out from an unreachable service, which also has status
        // 0.
        EXPECT_EQ(f, Failure(0, QString(), true));
    }
}

TEST_F(TranscriptionRequest, NoServiceMeansNoAnswer)
{
    // A port nothing listens on.
    const testing_support::ClosedPort refusing;
    // The ClosedPort object stays in scope until the request has ended, and the false expected
    // below means refused, not timed out.
    const quint16 port = refusing.port();
    qputenv("VANTLE_OPENAI_API_BASE", QStringLiteral("https://127.0.0.1:%1/").arg(port).toUtf8());
    EXPECT_EQ(failure(), Failure(0, QString(), false));
}

TEST_F(TranscriptionRequest, TheKeyOnlyGoesOverHttps)
{
    // A plain http base is ignored as a whole and the public address is used instead.
    qputenv("VANTLE_OPENAI_API_BASE", "http://127.0.0.1:1/");
    EXPECT_EQ(OpenAITranscription::endpoint(), QUrl(QStringLiteral("https://api.openai.com/v1/audio/transcriptions")));
    // A path in the base is kept. This base has no slash at its end while the fixture's has one,
    // and both must give a single slash before "v1".
    qputenv("VANTLE_OPENAI_API_BASE", "https://127.0.0.1:8443/base");
    EXPECT_EQ(OpenAITranscription::endpoint(), QUrl(QStringLiteral("https://127.0.0.1:8443/base/v1/audio/transcriptions")));
}

TEST_F(TranscriptionRequest, ACancelledRequestEndsAtOnce)
{
    // The server never answers, so only the cancellation can end the request.
    service.answer(HttpsDouble::Answer{200, {}, {}, true});
    TaskHandle handle;
    testing_support::Pending<QString> pending(
        OpenAITranscription::transcribe(recording, QStringLiteral("sk-test-secret"), {}, handle));
    ASSERT_TRUE(testing_support::eventually([&] { return service.requests.size() == 1; }));
    handle.cancel();
    EXPECT_THROW(pending.result(), TaskCancelled);
}

TEST_F(TranscriptionRequest, TheKeyNeverReachesTheLog)
{
    // Static because the message handler is a plain function pointer and its lambda can't capture
    // anything. It is cleared in case the test runs more than once in a process.
    static QStringList logged;
    logged.clear();
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { logged.append(text); });
    // Turns on debug output in every category, so that Qt's own network messages are checked too.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    service.answer(200, R"({"text":"fine"})");
    // The service repeats the key in its error text, which covers the case where the message of a
    // failure gets logged.
    service.answer(401, R"({"error":{"message":"Incorrect API key provided: sk-test-secret"}})");
    service.answer(503, "");
    run();
    EXPECT_THROW(run(), Failure);
    EXPECT_THROW(run(), Failure);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    // With nothing logged the loop below would pass without checking a single line.
    EXPECT_FALSE(logged.isEmpty());
    for (const QString &line : logged)
        EXPECT_FALSE(line.contains(QLatin1String("sk-test-secret"))) << qPrintable(line);
}

} // namespace
