// Replays the fuzz corpus of the daemon wire model. Files named ok-* must decode, bad-* must fail
// with a DecodeError; any other file (an input a fuzzer found) must do one of the two and nothing
// else.

#include "WireTestSupport.h"

#include "connection/wire/DaemonHello.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/SessionEvent.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace {

// The decoded value is thrown away, so the outcome of a read is just whether it throws. Wrapping
// the call in std::function hides T, which lets four different decoders sit in one array.
template <typename T>
std::function<void(const QByteArray &)> reader()
{
    return [](const QByteArray &text) { (void)daemonJSONDecoder.decode<T>(text); };
}

TEST(FuzzCorpus, ReplaysClean)
{
    // Each name serves twice, as the subdirectory under the corpus root and as the label in
    // failure messages, so renaming a directory means changing it here too.
    const std::pair<const char *, std::function<void(const QByteArray &)>> targets[] = {
        {"event", reader<EventEnvelope>()},
        {"history", reader<HistoryReply>()},
        {"hello", reader<DaemonHello>()},
        {"sessions", reader<SessionList>()},
    };
    int replayed = 0;
    for (const auto &[name, read] : targets) {
        const QDir dir(QStringLiteral(VANTLE_CORPUS_DIR "/") + QLatin1String(name));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        // A missing directory also lists as empty, so a wrong path fails here instead of passing
        // with nothing replayed.
        EXPECT_FALSE(files.isEmpty()) << name;
        for (const QString &file : files) {
            QFile f(dir.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
            const QByteArray text = f.readAll();
            bool decoded = false;
            QString failure;
            try {
                read(text);
                decoded = true;
            } catch (const DecodeError &e) {
                failure = e.detail();
            } catch (const std::exception &e) {
                // Any other exception type is a failure whatever the file's prefix, and the
                // continue keeps the file out of the prefix checks and the count.
                ADD_FAILURE() << name << "/" << file.toStdString() << ": unexpected exception " << e.what();
                continue;
            }
            if (file.startsWith(QLatin1String("ok-"))) {
                EXPECT_TRUE(decoded) << name << "/" << file.toStdString() << ": " << failure.toStdString();
            } else if (file.startsWith(QLatin1String("bad-"))) {
                EXPECT_FALSE(decoded) << name << "/" << file.toStdString();
            }
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
