// The carried daemon against the build's own packed folder and copies of it that were damaged,
// re-signed with the build's key after a change, or signed with a key the app does not trust.

#include "servers/BundledDaemon.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Must equal the platform text in the manifest, because editRelease finds the release to change by
// comparing with it.
const QString x86 = QStringLiteral("Linux x86_64");
// The tests only read this folder. Anything to be damaged goes through a CarriedFolder copy, or
// one test would spoil the build's files for the others.
const QString bundle = QStringLiteral(VANTLE_DAEMON_BUNDLE);

// A file that can't be opened reads as empty bytes, so the result alone doesn't tell a missing
// file from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating keeps no tail of a longer old file. The ASSERT leaves only this function, so after a
// failed open the calling test goes on with the failure recorded. The data is flushed when the
// QFile goes out of scope.
void putFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Waits for the tool to end and returns what it printed, which for "sign" is the signature text.
// ASSERT can't be used in a function that returns a value, so after a failure the caller still
// gets whatever was printed.
QString packTool(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(VANTLE_DAEMON_PACK), args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QString::fromLatin1(tool.readAllStandardOutput());
}

// A copy of the build's folder that a test may change.
class CarriedFolder {
public:
    CarriedFolder()
    {
        for (const QString &name : QDir(bundle).entryList(QDir::Files))
            QFile::copy(QDir(bundle).filePath(name), path(name));
    }
    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Changes the x86_64 release in the manifest and signs the result with `key`.
    void editRelease(const std::function<void(QJsonObject &)> &edit,
                     const QString &key = QStringLiteral(VANTLE_DAEMON_SIGNING_KEY))
    {
        // toObject() and toArray() return copies, so each changed piece has to be stored back: the
        // release into the array, then the array into the manifest. Without that the edit would be
        // lost.
        QJsonObject manifest = QJsonDocument::fromJson(fileBytes(path(QStringLiteral("manifest.json")))).object();
        QJsonArray releases = manifest.value(QStringLiteral("releases")).toArray();
        for (qsizetype i = 0; i < releases.size(); ++i) {
            QJsonObject release = releases[i].toObject();
            if (release.value(QStringLiteral("platform")).toString() == x86) {
                edit(release);
                releases[i] = release;
            }
        }
        manifest[QStringLiteral("releases")] = releases;
        // The file is written before signing because the tool reads the manifest from disk; the
        // other way round, the signature would belong to the old text.
        putFile(path(QStringLiteral("manifest.json")), QJsonDocument(manifest).toJson());
        resign(key);
    }
    // Signs the manifest as it stands on disk now, so call it after the last change. The key is
    // the path of a key file.
    void resign(const QString &key = QStringLiteral(VANTLE_DAEMON_SIGNING_KEY))
    {
        putFile(path(QStringLiteral("manifest.json.sig")),
                packTool({QStringLiteral("sign"), key, path(QStringLiteral("manifest.json"))}).toLatin1());
    }

private:
    // Deletes the folder with the object, so paths from folder() and path() are good only while
    // the CarriedFolder lives.
    QTemporaryDir m_dir;
};

} // namespace

// The release is named without the .zst of the packed file, and its binary must equal the daemon
// the build made, not merely have the right size.
TEST(BundledDaemonTest, theBuildsFolderUnpacksTheExecutableByteForByte)
{
    const BundledDaemon::Release release = BundledDaemon::load(x86, bundle);
    EXPECT_EQ(release.release.file, QStringLiteral("vantled-linux-x86_64"));
    EXPECT_EQ(release.release.version, QStringLiteral(VANTLED_VERSION));
    EXPECT_EQ(release.binary, fileBytes(QStringLiteral(VANTLED_PATH)));
    EXPECT_TRUE(BundledDaemon::has(x86, bundle));
    EXPECT_EQ(BundledDaemon::versionIn(bundle), QStringLiteral(VANTLED_VERSION));
    // The aarch64 release rides along when the cross compiler was there.
    if (BundledDaemon::has(QStringLiteral("Linux aarch64"), bundle)) {
        // The literal is split because a hex escape takes every hex digit that follows it: in one
        // piece, the E of ELF would be read as part of \x7f.
        EXPECT_EQ(BundledDaemon::load(QStringLiteral("Linux aarch64"), bundle).binary.left(4),
                  QByteArray("\x7f"
                             "ELF"));
    }
}

// Covers an empty path and a folder that was never created. Both count as notBundled, a case apart
// from missingFile, which is for a folder that lacks one of its files.
TEST(BundledDaemonTest, aBuildWithoutTheFolderCarriesNothing)
{
    QTemporaryDir empty;
    for (const QString &folder : {QString(), empty.filePath(QStringLiteral("vantled"))}) {
        try {
            BundledDaemon::load(x86, folder);
            // Reached only if load() returns. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << "loaded from no folder";
        } catch (const BundledDaemon::Problem &problem) {
            EXPECT_EQ(problem.problem(), BundledDaemon::Problem::Case::notBundled);
            EXPECT_EQ(problem.message(), QStringLiteral("This build of Vantle doesn't include the Vantle Daemon."));
        }
        // has() and versionIn() answer with false and no value where load() throws, so they can be
        // asked without a try block.
        EXPECT_FALSE(BundledDaemon::has(x86, folder));
        EXPECT_EQ(BundledDaemon::versionIn(folder), std::nullopt);
    }
}

TEST(BundledDaemonTest, signatureWhiteSpaceIsIgnored)
{
    CarriedFolder copy;
    const QByteArray signature = fileBytes(copy.path(QStringLiteral("manifest.json.sig"))).trimmed();
    // The first form has no white space at all; the others add a line end, and leading spaces with
    // mixed line ends. The manifest stays untouched, so only the signature's form varies.
    for (const QByteArray &form : {signature, signature + "\n", "  " + signature + "\r\n\n"}) {
        putFile(copy.path(QStringLiteral("manifest.json.sig")), form);
        EXPECT_TRUE(BundledDaemon::has(x86, copy.folder())) << form.toStdString();
        EXPECT_NO_THROW(BundledDaemon::load(x86, copy.folder()));
    }
}

// versionIn() still gives the version when the signature doesn't hold, so its answer says nothing
// about whether load() would accept the release.
TEST(BundledDaemonTest, unsignedOrForeignManifestsAreRefusedButStillNameTheirVersion)
{
    struct Case {
        const char *name;
        std::function<void(CarriedFolder &)> spoil;
    };
    const QList<Case> cases = {
        {"a manifest changed after signing",
         [](CarriedFolder &c) {
             QByteArray manifest = fileBytes(c.path(QStringLiteral("manifest.json")));
             // One added space leaves the JSON's meaning as it was but changes its bytes. The
             // signature covers the bytes, so the old one no longer fits.
             putFile(c.path(QStringLiteral("manifest.json")), manifest.replace("\"size\"", " \"size\""));
         }},
        {"a manifest signed by another key",
         [](CarriedFolder &c) {
             // A fresh key pair gives a well-formed signature from a key the app doesn't trust.
             // The key folder must outlive resign(), since the tool reads signing.key from it.
             QTemporaryDir keys;
             packTool({QStringLiteral("keygen"), keys.path(), keys.filePath(QStringLiteral("key.cpp"))});
             c.resign(keys.filePath(QStringLiteral("signing.key")));
         }},
        {"a signature that is not Base64",
         [](CarriedFolder &c) { putFile(c.path(QStringLiteral("manifest.json.sig")), "not*base64\n"); }},
        {"an empty signature", [](CarriedFolder &c) { putFile(c.path(QStringLiteral("manifest.json.sig")), ""); }},
    };
    for (const Case &c : cases) {
        CarriedFolder copy;
        c.spoil(copy);
        EXPECT_FALSE(BundledDaemon::has(x86, copy.folder())) << c.name;
        EXPECT_THROW(BundledDaemon::load(x86, copy.folder()), CoreError) << c.name;
        EXPECT_EQ(BundledDaemon::versionIn(copy.folder()), QStringLiteral(VANTLED_VERSION)) << c.name;
    }
    // A platform the manifest does not list.
    EXPECT_FALSE(BundledDaemon::has(QStringLiteral("Windows x86_64"), bundle));
    EXPECT_THROW(BundledDaemon::load(QStringLiteral("Windows x86_64"), bundle), CoreError);
}

// Each row spoils a fresh copy in one way, then checks the case, the file named and the message
// from load(). has() is asked as well: it turns false when a file is gone but stays true for
// damaged or mismatched contents, so true from has() doesn't promise that load() succeeds.
TEST(BundledDaemonTest, filesThatAreMissingOrDamagedAreNamed)
{
    using Case = BundledDaemon::Problem::Case;
    struct Row {
        const char *name;
        std::function<void(CarriedFolder &)> spoil;
        Case expected;
        QString file;
        bool stillCarried;
    };
    const QList<Row> rows = {
        {"no manifest", [](CarriedFolder &c) { QFile::remove(c.path(QStringLiteral("manifest.json"))); }, Case::missingFile,
         QStringLiteral("manifest.json"), false},
        {"no signature", [](CarriedFolder &c) { QFile::remove(c.path(QStringLiteral("manifest.json.sig"))); }, Case::missingFile,
         QStringLiteral("manifest.json.sig"), false},
        {"no executable", [](CarriedFolder &c) { QFile::remove(c.path(QStringLiteral("vantled-linux-x86_64.zst"))); },
         Case::missingFile, QStringLiteral("vantled-linux-x86_64.zst"), false},
        {"an executable that is not zstd",
         [](CarriedFolder &c) { putFile(c.path(QStringLiteral("vantled-linux-x86_64.zst")), "plain bytes, not a frame"); },
         Case::damaged, QStringLiteral("vantled-linux-x86_64"), true},
        {"an executable cut short",
         [](CarriedFolder &c) {
             // Half a frame begins like a good one and then ends too early. That must count as
             // damaged, not as an unpacked file of the wrong size.
             const QByteArray packed = fileBytes(c.path(QStringLiteral("vantled-linux-x86_64.zst")));
             putFile(c.path(QStringLiteral("vantled-linux-x86_64.zst")), packed.left(packed.size() / 2));
         },
         Case::damaged, QStringLiteral("vantled-linux-x86_64"), true},
        {"a size one byte larger",
         [](CarriedFolder &c) {
             // editRelease signs the change with the build's key, so the signature holds and the
             // size check itself has to object. With the row for one byte smaller, this shows that
             // the size must match exactly and is no mere upper limit.
             c.editRelease([](QJsonObject &r) { r[QStringLiteral("size")] = r[QStringLiteral("size")].toDouble() + 1; });
         },
         Case::sizeMismatch, QString(), true},
        {"a size one byte smaller",
         [](CarriedFolder &c) {
             c.editRelease([](QJsonObject &r) { r[QStringLiteral("size")] = r[QStringLiteral("size")].toDouble() - 1; });
         },
         Case::sizeMismatch, QString(), true},
        {"another SHA-256",
         [](CarriedFolder &c) {
             c.editRelease([](QJsonObject &r) {
                 QString sha = r[QStringLiteral("sha256")].toString();
                 // Swaps the first digit for one it surely isn't: 0 becomes 1, anything else
                 // becomes 0. The hash stays well formed but is wrong, and it is reported under
                 // the same case as a wrong size.
                 sha[0] = sha[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
                 r[QStringLiteral("sha256")] = sha;
             });
         },
         Case::sizeMismatch, QString(), true},
    };
    for (const Row &row : rows) {
        CarriedFolder copy;
        row.spoil(copy);
        try {
            BundledDaemon::load(x86, copy.folder());
            ADD_FAILURE() << row.name << ": loaded";
        } catch (const BundledDaemon::Problem &problem) {
            EXPECT_EQ(problem.problem(), row.expected) << row.name;
            EXPECT_EQ(problem.fileName(), row.file) << row.name;
            if (row.expected == Case::sizeMismatch)
                EXPECT_EQ(problem.message(), QStringLiteral("The bundled Vantle Daemon doesn't match its signed release."));
            else if (row.expected == Case::damaged)
                EXPECT_EQ(problem.message(), QStringLiteral("This build of Vantle has a damaged copy of vantled-linux-x86_64."));
            else
                EXPECT_EQ(problem.message(), QStringLiteral("This build of Vantle is missing ") + row.file + QLatin1Char('.'));
        }
        EXPECT_EQ(BundledDaemon::has(x86, copy.folder()), row.stillCarried) << row.name;
    }
}

// The manifest is signed again with the build's key after each edit, so the name alone causes the
// refusal. A name that climbs out of the folder, an absolute path and an empty name are refused
// even under a good signature.
TEST(BundledDaemonTest, aReleaseFileNameMustBeAPlainName)
{
    for (const QString &name : {QStringLiteral("../vantled-linux-x86_64"), QStringLiteral("/etc/passwd"), QString()}) {
        CarriedFolder copy;
        copy.editRelease([&](QJsonObject &r) { r[QStringLiteral("file")] = name; });
        EXPECT_THROW(BundledDaemon::load(x86, copy.folder()), CoreError) << name.toStdString();
        EXPECT_FALSE(BundledDaemon::has(x86, copy.folder()));
    }
}

// With a limit of 1000 the result has 1001 bytes. The extra byte lets a caller tell contents that
// are too long from contents that fit exactly, without unpacking the rest; a limit equal to the
// full size gives the whole file.
TEST(BundledDaemonTest, unpackingStopsOneBytePastTheLimit)
{
    const QByteArray packed = fileBytes(bundle + QStringLiteral("/vantled-linux-x86_64.zst"));
    const QByteArray whole = fileBytes(QStringLiteral(VANTLED_PATH));
    EXPECT_EQ(unpackZstd(packed, whole.size()), whole);
    EXPECT_EQ(unpackZstd(packed, 1000).size(), 1001);
}
