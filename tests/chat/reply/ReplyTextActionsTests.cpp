// Show-in-files links, path locations, runnable commands and typing commands into terminals.

#include "ReplyTestSupport.h"

#include "chat/reply/ReplyTextActions.h"

#include <gtest/gtest.h>

// Each path goes into a link and is read back from it, so the test holds whatever way the link
// encodes the path.
TEST(ReplyTextActions, ShowInFilesLinksRoundTrip)
{
    // Spaces, a non-ASCII letter and the characters with a meaning in a URL query have to survive.
    // The "%20" in the third path is three literal characters and must not come back as a space.
    for (const char *path : {"/etc/hosts", "/home/me/My Files/\u00FCber.txt", "/a+b&c=d#e?f%20g", "/C:/Users"}) {
        const auto url = showInFilesURL(QString::fromUtf8(path));
        // The loop stops here when no link was made, since the lines below dereference it.
        ASSERT_TRUE(url) << path;
        EXPECT_EQ(url->scheme(), QStringLiteral("vantle-show-in-files"));
        EXPECT_EQ(url->host(), QStringLiteral("path"));
        EXPECT_EQ(showInFilesPath(*url), QString::fromUtf8(path)) << path;
    }
    // Spaces and tabs around the path are dropped before the link is made.
    EXPECT_EQ(showInFilesPath(*showInFilesURL(QStringLiteral("  /tmp/x \t"))), QStringLiteral("/tmp/x"));
    // Reading a link looks at the scheme and at the item "p", not at the host: "other" still gives
    // the path, while a missing "p" or an https link gives nothing.
    EXPECT_EQ(showInFilesPath(QUrl(QStringLiteral("vantle-show-in-files://other?p=/x"))), QStringLiteral("/x"));
    EXPECT_EQ(showInFilesPath(QUrl(QStringLiteral("vantle-show-in-files://path?q=/x"))), std::nullopt);
    EXPECT_EQ(showInFilesPath(QUrl(QStringLiteral("vantle-show-in-files://path"))), std::nullopt);
    EXPECT_EQ(showInFilesPath(QUrl(QStringLiteral("https://path?p=/x"))), std::nullopt);
}

// Covers normalizing a path and then splitting a path found in a reply into the folder to open and
// the file in it, if it names one.
TEST(ReplyTextActions, PathsAndLocations)
{
    // The result starts with a slash even for relative or empty input, doubled and trailing
    // slashes go, and ".." at the root stays at the root.
    const struct {
        const char *path;
        const char *normalized;
    } paths[] = {{"", "/"}, {"/a/./b/../c", "/a/c"}, {"a/b", "/a/b"}, {"/../x", "/x"}, {"//a//b/", "/a/b"}};
    for (const auto &c : paths)
        EXPECT_EQ(normalizedPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.normalized)) << c.path;

    const std::optional<QString> home = QStringLiteral("/home/u");
    // A relative path is taken from the working folder, and the line and column ":12:3" are cut
    // off before the file is named.
    EXPECT_EQ(pathLocation(QStringLiteral("src/app.ts:12:3"), QStringLiteral("/w"), home),
              (PathLocation{QStringLiteral("/w/src"), QStringLiteral("/w/src/app.ts")}));
    // A trailing slash marks a folder: the path itself is the location and there is no file.
    EXPECT_EQ(pathLocation(QStringLiteral("~/proj/"), QStringLiteral("/w"), home),
              (PathLocation{QStringLiteral("/home/u/proj"), std::nullopt}));
    // With no home known the tilde stays a plain name, and it lands under the root rather than
    // under "/w".
    EXPECT_EQ(pathLocation(QStringLiteral("~"), QStringLiteral("/w"), std::nullopt),
              (PathLocation{QStringLiteral("/~"), std::nullopt}));
    // An empty working folder counts as the root.
    EXPECT_EQ(pathLocation(QStringLiteral("notes.txt"), QString(), home),
              (PathLocation{QStringLiteral("/"), QStringLiteral("/notes.txt")}));
    // The dots are resolved before the folder is split off: "/a/../../b.txt" becomes "/b.txt",
    // whose folder is "/".
    EXPECT_EQ(pathLocation(QStringLiteral("/a/../../b.txt"), QStringLiteral("/w"), home),
              (PathLocation{QStringLiteral("/"), QStringLiteral("/b.txt")}));
}

TEST(ReplyTextActions, RunnableCommands)
{
    // Space before the prompt is ignored, but the dollar sign needs a space after it, so "$ls" is
    // no prompted command.
    EXPECT_EQ(promptedCommand(QStringLiteral("  $ ls -la")), QStringLiteral("ls -la"));
    EXPECT_EQ(promptedCommand(QStringLiteral("$ls")), std::nullopt);
    EXPECT_EQ(promptedCommand(QStringLiteral("ls")), std::nullopt);

    // In shell languages prompts are removed only when all lines with content have one; "$ cd
    // app\nmake" is kept as written. In a console transcript the prompted lines are the commands,
    // "# " is a prompt too, a line ending in a backslash takes the next one along, and the rest is
    // output. Language names match regardless of case and outer spaces, and a block without a
    // language has no command.
    const struct {
        const char *code;
        std::optional<QString> language;
        std::optional<QString> command;
    } cases[] = {
        {"$ cd app\n$ make", QStringLiteral("bash"), QStringLiteral("cd app\nmake")},
        {"$ cd app\n\n  \n$ make", QStringLiteral("sh"), QStringLiteral("cd app\n  \nmake")},
        {"$ cd app\nmake", QStringLiteral("zsh"), QStringLiteral("$ cd app\nmake")},
        {"$ ls\nfile.txt\n# echo a \\\n  b\nout", QStringLiteral("console"), QStringLiteral("ls\necho a \\\n  b")},
        {"npm test\r\n", QStringLiteral(" Bash "), QStringLiteral("npm test")},
        {"print(1)", QStringLiteral("python"), std::nullopt},
        {"ls", std::nullopt, std::nullopt},
        {"\n  \n\t\n", QStringLiteral("bash"), std::nullopt},
        {"output only", QStringLiteral("shell-session"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(runnableCommand(QString::fromUtf8(c.code), c.language), c.command) << c.code;
}

TEST(ReplyTextActions, TypingCommandsIntoATerminal)
{
    // Line endings become "\n" and white space at the end goes. Tabs are removed even between
    // words, so "ls\t-la\t" turns into "ls-la".
    EXPECT_EQ(normalizedCommand(QStringLiteral("ls\r\n")), QStringLiteral("ls"));
    EXPECT_EQ(normalizedCommand(QStringLiteral("echo hi \n\n")), QStringLiteral("echo hi"));
    EXPECT_EQ(normalizedCommand(QStringLiteral("a\rb")), QStringLiteral("a\nb"));
    EXPECT_EQ(normalizedCommand(QStringLiteral("ls\t-la\t")), QStringLiteral("ls-la"));
    // Escape sequences, other C0 and C1 controls, and invisible format characters never reach the
    // terminal: an ESC [201~ inside the command cannot end a bracketed paste early.
    EXPECT_EQ(normalizedCommand(QStringLiteral("rm\x1b[201~ -rf\u200B x\u009B\u0007\u007F\uFEFF")),
              QStringLiteral("rm[201~ -rf x"));
    // This function keeps tabs and line breaks, unlike normalizedCommand. U+E0001 takes two UTF-16
    // units in a QString, so it is only recognized when the pair is read as one character.
    EXPECT_EQ(strippingControlCharacters(QStringLiteral("a\tb\nc\U000E0001")), QStringLiteral("a\tb\nc"));

    // A command that was copied instead of sent shows up as "<copied>", which keeps a mismatch
    // readable.
    const auto send = [](const TerminalInput &input) { return input.send() ? input.send()->bytes : QByteArray("<copied>"); };
    // The second argument wraps the text in bracketed paste marks, the third says that a program
    // is running and the fourth names it. The final line break is dropped, so the command waits
    // for the user to press Enter.
    EXPECT_EQ(send(terminalCommandInput(QStringLiteral("ls -la\n"), false, false, std::nullopt)), QByteArray("ls -la"));
    EXPECT_EQ(send(terminalCommandInput(QStringLiteral("ls"), true, false, std::nullopt)), QByteArray("\x1b[200~ls\x1b[201~"));
    EXPECT_EQ(send(terminalCommandInput(QStringLiteral("a\nb"), true, false, std::nullopt)),
              QByteArray("\x1b[200~a\nb\x1b[201~"));
    // The same two lines are sent when bracketed paste is on; without it the line break would run
    // the first line at once.
    EXPECT_EQ(
        terminalCommandInput(QStringLiteral("a\nb"), false, false, std::nullopt),
        TerminalInput(TerminalInput::Copied{QStringLiteral(
            "This shell would run each line as it's pasted, so the command was copied instead. Paste it when you're ready.")}));
    // A running program decides before bracketed paste does: nothing is sent although the second
    // argument is true.
    EXPECT_EQ(terminalCommandInput(QStringLiteral("ls"), true, true, QStringLiteral("vim")),
              TerminalInput(TerminalInput::Copied{QStringLiteral(
                  "vim is running in this terminal, so the command was copied instead. Paste it when you're ready.")}));
    EXPECT_EQ(
        terminalCommandInput(QStringLiteral("ls"), false, true, std::nullopt).copied()->notice,
        QStringLiteral("A program is running in this terminal, so the command was copied instead. Paste it when you're ready."));
    // A carriage return is what the Enter key sends, so one left over from "\r\n" could run the
    // command.
    EXPECT_FALSE(send(terminalCommandInput(QStringLiteral("make\r\n"), true, false, std::nullopt)).contains('\r'));
}
