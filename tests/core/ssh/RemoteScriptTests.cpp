// Reading what the server-side scripts answer, and quoting what goes to them.

#include "TestSupport.h"

#include "core/keys/SshKeys.h"
#include "core/ssh/AuthorizedKeysFile.h"
#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemoteScripts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Kind = ServerIdentity::Kind;

// Each case is the raw `key=value` text that `parseIdentity` reads. The more telling lines have to
// win over `uname_s`: a Linux output with `container_file=docker` is a container, and a FreeBSD
// one with `router=pfsense` is a router whose distro is `pfsense`, not `freebsd`.
TEST(RemoteScripts, IdentityKinds)
{
    // A null `distro`, `name`, `model` or `cloud` means the parsed field must hold no value at
    // all, which is a different answer from an empty string.
    struct Case {
        const char *output;
        Kind kind;
        const char *distro;
        const char *name;
        const char *model;
        const char *cloud;
    } cases[] = {
        {"uname_s=Linux\nuname_m=x86_64\nos_ID=debian\nos_NAME=\"Debian GNU/Linux\"\nos_PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
         "dmi_product_name=OptiPlex 7090\ndmi_sys_vendor=Dell Inc.\nvirt_vm=none\nvirt_container=none\n",
         Kind::linux, "debian", "Debian GNU/Linux 12 (bookworm)", "OptiPlex 7090", nullptr},
        {"uname_s=Linux\nuname_m=aarch64\nos_ID=debian\nos_PRETTY_NAME=\"Raspbian\"\nmodel=Raspberry Pi 4 Model B Rev 1.4\n",
         Kind::raspberryPi, "debian", "Raspbian", "Raspberry Pi 4 Model B Rev 1.4", nullptr},
        {"uname_s=Linux\nuname_m=x86_64\nos_ID=ubuntu\nos_PRETTY_NAME=\"Ubuntu 22.04\"\ncontainer_file=docker\n", Kind::container,
         "ubuntu", "Ubuntu 22.04", nullptr, nullptr},
        {"uname_s=Linux\nuname_m=x86_64\nos_ID=ubuntu\ndmi_product_name=HVM domU\ndmi_sys_vendor=Xen\ndmi_bios_vendor=Amazon EC2\n",
         Kind::virtualMachine, "ubuntu", nullptr, "HVM domU", "aws"},
        {"uname_s=Linux\nuname_m=x86_64\nos_ID=debian\nvirt_vm=kvm\ndmi_sys_vendor=Hetzner\ndmi_product_name=vServer\n",
         Kind::virtualMachine, "debian", nullptr, "vServer", "hetzner"},
        {"uname_s=Linux\nuname_m=x86_64\nnas=synology\n", Kind::nas, "synology", nullptr, nullptr, nullptr},
        {"uname_s=Linux\nuname_m=mips\nos_ID=openwrt\nos_NAME=OpenWrt\n", Kind::router, "openwrt", "OpenWrt", nullptr, nullptr},
        {"uname_s=FreeBSD\nuname_m=amd64\n", Kind::bsd, "freebsd", "FreeBSD", nullptr, nullptr},
        {"uname_s=FreeBSD\nuname_m=amd64\nrouter=pfsense\n", Kind::router, "pfsense", nullptr, nullptr, nullptr},
        {"uname_s=Darwin\nuname_m=arm64\nmac_model=Mac14,3\nmac_version=14.4\n", Kind::mac, "macos", "macOS 14.4", "Mac14,3",
         nullptr},
        {"uname_s=SunOS\n", Kind::other, nullptr, "SunOS", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const ServerIdentity id = remote::parseIdentity(c.output);
        EXPECT_EQ(id.kind, c.kind) << c.output;
        // The null test has to come first: `QString` built from a null pointer would give an
        // optional that holds a value, and that never equals `nullopt`.
        EXPECT_EQ(id.distro, c.distro ? std::optional<QString>(c.distro) : std::nullopt) << c.output;
        EXPECT_EQ(id.name, c.name ? std::optional<QString>(c.name) : std::nullopt) << c.output;
        EXPECT_EQ(id.model, c.model ? std::optional<QString>(c.model) : std::nullopt) << c.output;
        EXPECT_EQ(id.cloud, c.cloud ? std::optional<QString>(c.cloud) : std::nullopt) << c.output;
    }
    // `os_ID_LIKE` is split at its spaces with the order kept, and single quotes are stripped like
    // double ones. `shortName` comes from `os_NAME`, while the first case above shows `name`
    // taking `os_PRETTY_NAME` when both are there.
    const ServerIdentity debian = remote::parseIdentity("uname_s=Linux\nos_ID_LIKE=\"ubuntu debian\"\nos_NAME='Pop!_OS'\n");
    EXPECT_EQ(debian.distroLike, (QStringList{"ubuntu", "debian"}));
    EXPECT_EQ(debian.shortName, QStringLiteral("Pop!_OS"));
    // The Windows answer has no keys: a blank line, the version line and the processor, with CRLF
    // ends. The version line becomes the name without its line end, and `AMD64` is turned into the
    // `x86_64` that `uname -m` would give.
    const ServerIdentity windows = remote::windowsIdentity("\r\nMicrosoft Windows [Version 10.0.22631.3007]\r\nAMD64\r\n");
    EXPECT_EQ(windows.kind, Kind::windows);
    EXPECT_EQ(windows.name, QStringLiteral("Microsoft Windows [Version 10.0.22631.3007]"));
    EXPECT_EQ(windows.arch, QStringLiteral("x86_64"));
}

TEST(RemoteScripts, QuotedWordsReachTheShellUnchanged)
{
    const QStringList words = {QStringLiteral("plain"),
                               QStringLiteral("it's"),
                               QStringLiteral("$(touch /tmp/x) `id` $HOME"),
                               QStringLiteral("-rf"),
                               QStringLiteral("a\\b\"c"),
                               QStringLiteral("naïve ☃"),
                               QString()};
    for (const QString &word : words) {
        QProcess sh;
        // A real shell judges the quoting. `printf '%s'` adds no newline, so the output can be
        // compared with the word as it is. Unquoted, `it's` would leave a quote open, `$HOME`
        // would be expanded, and a word with spaces would arrive as several arguments and be
        // printed without them.
        sh.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + QString::fromUtf8(remote::shellQuote(word))});
        ASSERT_TRUE(sh.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), word);
    }
    // A path starting with a dash is still a path: the script's argument, read after "--".
    EXPECT_TRUE(remote::adminReadCommand(QStringLiteral("-x"), true).endsWith(" sh '-x'"));
    // After `--`, `cat` takes `-x` as a file name and not as an option, and the double quotes
    // around `$1` keep a path with spaces in one piece.
    EXPECT_TRUE(remote::adminReadCommand(QStringLiteral("-x"), true).contains("cat -- \"$1\""));
    // `sudo -n` fails at once instead of asking for a password, so it belongs only to the call
    // made with `false`. The check searches the whole command, so `-n` turning up anywhere else in
    // it would fail here too.
    EXPECT_FALSE(remote::adminReadCommand(QStringLiteral("/etc/shadow"), true).contains("-n"));
    EXPECT_TRUE(remote::adminReadCommand(QStringLiteral("/etc/shadow"), false).contains("sudo -n --"));
}

// The wording decides, and single words are not enough. "Sorry" begins both a refused password and
// a user who isn't allowed, and also stands in the tty message; "No such file or directory" means
// a missing sudo when `env` says it, but is passed on as plain text when `cat` does.
TEST(RemoteScripts, SudoAnswers)
{
    using K = AdminFileRead::Kind;
    struct Case {
        int status;
        const char *stdErr;
        bool passwordGiven;
        K kind;
    } cases[] = {
        {0, "", true, K::bytes},
        {1, "sudo: a password is required\n", false, K::passwordNeeded},
        {1, "Sorry, try again.\nsudo: 1 incorrect password attempt\n", true, K::passwordRefused},
        {1, "me is not in the sudoers file.  This incident will be reported.\n", true, K::notAllowed},
        {1, "Sorry, user me is not allowed to execute '/bin/cat' as root on box.\n", true, K::notAllowed},
        {1, "sudo: a terminal is required to read the password\n", false, K::terminalRequired},
        {1, "sudo: sorry, you must have a tty to run sudo\n", true, K::terminalRequired},
        {127, "env: 'sudo': No such file or directory\n", true, K::noSudo},
        {1, "cat: /x: No such file or directory\n", true, K::sudoText},
    };
    for (const Case &c : cases) {
        // Standard output is "data" in each case, the failed ones too, so the kind has to come
        // from the status and the error text and not from there being output.
        const AdminFileRead read = remote::classifySudo(CommandResult{c.status, "data", c.stdErr}, c.passwordGiven);
        EXPECT_EQ(read.kind, c.kind) << c.stdErr;
    }
    EXPECT_EQ(remote::classifySudo(CommandResult{1, {}, "cat: /x: No such file or directory\n"}, true).text,
              QStringLiteral("cat: /x: No such file or directory"));
}

TEST(RemoteScripts, AuthorizedKeyLines)
{
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("me"));
    // Fields 0 to 1 are the key type and the base64 key; the comment "me" is cut off. This is the
    // form `keyOf` must give back whatever options or comment surround the key.
    const QString bare = key.publicLine.section(' ', 0, 1);
    EXPECT_EQ(authorized_keys::keyOf(key.publicLine), bare);
    // Options end at the first space outside quotes. The spaces in `host with space` don't end
    // them, and in the next line the escaped quotes keep `ssh-rsa x` from being taken for the key.
    EXPECT_EQ(authorized_keys::keyOf(QStringLiteral("from=\"127.0.0.1,host with space\",no-pty ") + key.publicLine), bare);
    EXPECT_EQ(authorized_keys::keyOf(QStringLiteral("command=\"echo \\\"ssh-rsa x\\\"\" ") + key.publicLine), bare);
    EXPECT_EQ(authorized_keys::keyOf(QStringLiteral("# ") + key.publicLine), QString());

    // Four lines go in and two entries come out: the comment and the blank line are dropped. The
    // CR before the line end must go as well, or the key's comment would be "me" with a CR after
    // it.
    const auto lines = authorized_keys::parse(("# comment\n\n" + key.publicLine + "\r\nno-pty ssh-ed25519 broken\n").toUtf8());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].fingerprint, key.fingerprint);
    EXPECT_EQ(lines[0].keyType, QStringLiteral("ssh-ed25519"));
    EXPECT_EQ(lines[0].comment, QStringLiteral("me"));
    EXPECT_FALSE(lines[0].options);
    // A line whose key can't be read stays in the list with its type and options but no
    // fingerprint, so code using the list has to check for one.
    EXPECT_FALSE(lines[1].fingerprint.has_value());
    EXPECT_EQ(lines[1].keyType, QStringLiteral("ssh-ed25519"));
    EXPECT_EQ(lines[1].options, QStringLiteral("no-pty"));
    EXPECT_FALSE(lines[1].comment);
    // A comment keeps its inner spacing; options may quote spaces and key types.
    const AuthorizedKey quoted = authorized_keys::readLine(QStringLiteral("command=\"echo \\\"ssh-rsa x\\\"\",no-pty ") + bare
                                                           + QStringLiteral("  ann's  laptop "));
    EXPECT_EQ(quoted.options, QStringLiteral("command=\"echo \\\"ssh-rsa x\\\"\",no-pty"));
    // The spaces around the comment are trimmed, the two inside it are kept.
    EXPECT_EQ(quoted.comment, QStringLiteral("ann's  laptop"));
    EXPECT_EQ(quoted.fingerprint, key.fingerprint);

    EXPECT_NO_THROW(authorized_keys::checkPublicLine(key.publicLine));
    // Refused in turn: options before the key, a second line, a Unicode line separator, an unknown
    // type, and a type that disagrees with the one encoded inside the key itself.
    for (const QString &bad : {QStringLiteral("no-pty ") + key.publicLine, key.publicLine + QStringLiteral("\n") + key.publicLine,
                               key.publicLine + QChar(0x2028), QStringLiteral("ssh-foo ") + key.publicLine.section(' ', 1),
                               QStringLiteral("ssh-rsa ") + key.publicLine.section(' ', 1)})
        EXPECT_THROW(authorized_keys::checkPublicLine(bad), CoreError) << bad.toStdString();
}

namespace {
// The authorized-keys reading script run by this machine's sh in `home`, with `preamble` printed
// first as a login's start-up files may; the keys it gives, none when it didn't pass for the script.
std::optional<QList<AuthorizedKey>> readKeysWithSh(const QString &home, const QByteArray &preamble = {},
                                                   const QByteArray &marker = authorized_keys::freshMarker())
{
    QProcess sh;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    sh.setProcessEnvironment(environment);
    // After `sh -c` and its script the next argument is `$0`, so the preamble is printed without
    // being quoted into the script. `exec` then keeps the same process, so the input written below
    // and the exit code are those of the `sh -s` that runs the reading script.
    sh.start(QStringLiteral("sh"),
             {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$0\"; exec sh -s"), QString::fromUtf8(preamble)});
    sh.write(authorized_keys::readScript(marker));
    // `sh -s` reads its script from standard input, and closing that tells it the script is
    // complete.
    sh.closeWriteChannel();
    // `EXPECT_TRUE` and not `ASSERT_TRUE`, whose bare `return` doesn't compile in a function that
    // returns a value.
    EXPECT_TRUE(sh.waitForFinished(10000));
    CommandResult result{sh.exitCode(), sh.readAllStandardOutput(), sh.readAllStandardError()};
    const bool tooMuch = result.stdOut.size() + result.stdErr.size() > authorized_keys::readScriptLimit();
    // The marker must be the one written into the script. There are three outcomes: a list, which
    // may be empty; no value, when the output isn't the script's; or a `CoreError`.
    return authorized_keys::fromScript(result, tooMuch, marker);
}
} // namespace

TEST(RemoteScripts, AuthorizedKeysReadByTheScript)
{
    QTemporaryDir home;
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("me"));
    // No file, and no .ssh folder: no keys, and no error.
    EXPECT_EQ(readKeysWithSh(home.path()), QList<AuthorizedKey>{});
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral(".ssh")));
    const QString path = home.filePath(QStringLiteral(".ssh/authorized_keys"));
    // The file is closed when the lambda returns, so its content is on disk before the script
    // reads it. A failed `ASSERT_TRUE` in here leaves only the lambda, not the test.
    const auto write = [&](const QByteArray &content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    // What a hostile file holds is read as lines of data: a forged marker line, shell text, NULs,
    // a line with no end and one far too long for a key.
    const QByteArray forged = "vantle-keys-0123 none\n";
    // Five lines: the forged marker, the shell text, the one with a NUL, the long one, and the key
    // with no line end. The explicit length 4 is needed because `QByteArray` would otherwise stop
    // at the NUL.
    write(forged + "$(touch pwned) `id`\n" + QByteArray("x\0y\n", 4) + QByteArray(100000, 'k') + "\n" + key.publicLine.toUtf8());
    // The forged marker is printed before the script's output as well, so reading must start at
    // this run's own marker and not at a line that merely looks like one.
    const std::optional<QList<AuthorizedKey>> keys = readKeysWithSh(home.path(), "Welcome!\n" + forged);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 5);
    EXPECT_EQ(keys->first().line, QStringLiteral("vantle-keys-0123 none"));
    EXPECT_EQ(keys->last().fingerprint, key.fingerprint);
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("pwned"))));

    // Too large to handle: the error the SFTP read gives.
    write(QByteArray(4 * 1024 * 1024 + 1, '#'));
    // The content is one long `#` comment, which would otherwise parse to an empty list, so only
    // its size can cause the error. `try` is used instead of `EXPECT_THROW` because the text is
    // checked too.
    try {
        readKeysWithSh(home.path());
        ADD_FAILURE() << "a file over the limit was read";
    } catch (const CoreError &error) {
        EXPECT_EQ(error.text(), QStringLiteral("The authorized keys file is too large to change safely."));
    }
    // A file that can't be read: the server's own words.
    write(key.publicLine.toUtf8());
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (QFile(path).open(QIODevice::ReadOnly)) {
        // As root every file reads: a folder in its place fails the same way.
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkdir(path));
    }
    try {
        readKeysWithSh(home.path());
        ADD_FAILURE() << "a file that can't be read gave keys";
    } catch (const CoreError &error) {
        // Only the prefix and the file's name are compared, since the words in between come from
        // the system's own tools and differ between machines.
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("Reading the authorized keys failed on the server: ")))
            << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("authorized_keys"))) << error.text().toStdString();
    }

    // Output that isn't the script's (no shell ran it): none, so the file service reads instead.
    EXPECT_FALSE(authorized_keys::fromScript(CommandResult{127, "", "'sh' is not recognized\r\n"}, false, "vantle-keys-1"));
    // `vantle-keys-1` is only the beginning of the expected `vantle-keys-12`, so a marker has to
    // match as a whole, even when the exit status is 0.
    EXPECT_FALSE(authorized_keys::fromScript(CommandResult{0, "vantle-keys-1 file\n", ""}, false, "vantle-keys-12"));
    EXPECT_NE(authorized_keys::freshMarker(), authorized_keys::freshMarker());
}

TEST(RemoteNames, KeepTheServersBytesAndShowReplacementCharacters)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString shown;
    };
    // Each byte that can't be decoded is shown as one replacement character: `a\xe2\x82` becomes
    // the letter and two of them, and the four bytes past U+10FFFF become four.
    const Case cases[] = {
        {"UTF-8", "na\xc3\xafve \xe2\x98\x83 \xf0\x9f\x98\x80", QStringLiteral("naïve ☃ 😀")},
        {"Latin-1", "caf\xe9", QStringLiteral("caf\uFFFD")},
        {"a sequence cut short", "a\xe2\x82", QStringLiteral("a\uFFFD\uFFFD")},
        {"an overlong slash", "\xc0\xaf", QStringLiteral("\uFFFD\uFFFD")},
        {"an encoded surrogate", "\xed\xa0\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD")},
        {"past the last character", "\xf4\x90\x80\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")},
        {"every high byte", QByteArray("\x80\xbf\xc1\xf5\xfe\xff"), QString(6, QChar::ReplacementCharacter)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = remote_names::fromBytes(c.bytes);
        // The way back must give exactly the server's bytes, or a later request would name another
        // file. `shown` can't serve for that: different bad bytes all look the same in it.
        EXPECT_EQ(remote_names::toBytes(text), c.bytes);
        EXPECT_EQ(remote_names::shown(text), c.shown);
        EXPECT_EQ(remote_names::holdsBytes(text), c.shown.contains(QChar::ReplacementCharacter));
    }
    // A name this computer made goes as UTF-8.
    EXPECT_EQ(remote_names::toBytes(QStringLiteral("été")), QByteArray("\xc3\xa9t\xc3\xa9"));
}
