// Highlighting source files shown as documents.
//
// Prints the throughput of the highlighter on mixed source files (C-like, Python, JavaScript,
// shell and SQL text, about 4 MB each) beside a plain split of the same text into lines.
// Target: at least 20 MB/s.
//
// The highlighter colours at the level of words: keywords, strings, numbers and comments by a
// table per language, in one left-to-right scan. It parses no grammar, so these figures compare
// with keyword-level highlighters, not with editors that run a full grammar over the text.

#include "chat/transcript/CodeHighlighter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString source(const char *language, qsizetype size)
{
    QString unit;
    if (qstrcmp(language, "c") == 0)
        unit = QStringLiteral("/* Reads the configuration. */\nstatic int readConfig(const char *path, struct config *out) {\n"
                              "    int count = 0x1F; // the most entries\n    double ratio = 3.14;\n    if (!path) return -1;\n"
                              "    const char *name = \"config \\\"main\\\"\";\n    for (int i = 0; i < count; ++i) {\n"
                              "        out->entries[i] = lookup(name, i, 'x');\n    }\n    return count;\n}\n\n");
    else if (qstrcmp(language, "python") == 0)
        unit = QStringLiteral(
            "def read_config(path, *, strict=False):\n    \"\"\"Read the configuration\n    from a file.\"\"\"\n"
            "    count = 1_000  # the most entries\n    if path is None:\n        return None\n"
            "    with open(path) as f:\n        for line in f:\n            yield line.strip(), 'x', 3.5\n\n");
    else if (qstrcmp(language, "javascript") == 0)
        unit = QStringLiteral("export async function readConfig(path, options = {}) {\n  const count = 42; // the most entries\n"
                              "  const text = await fetch(`https://example.com/${path}`);\n  if (!text) { return null; }\n"
                              "  return text.split('\\n').map((line) => line.trim()).filter(Boolean);\n}\n\n");
    else if (qstrcmp(language, "shell") == 0)
        unit = QStringLiteral("#!/bin/sh\n# Build the app\nset -eu\nfor f in src/*.c; do\n  echo \"compiling $f\"\n"
                              "  cc -O2 -c \"$f\" -o \"${f%.c}.o\" || exit 1\ndone\nexport PATH=\"$HOME/bin:$PATH\"\n\n");
    else
        unit = QStringLiteral(
            "-- Monthly totals\nSELECT name, SUM(size) AS total FROM files f\n  INNER JOIN owners o ON o.id = f.owner\n"
            "  WHERE f.kind = 'file' AND size > 4096\n  GROUP BY name ORDER BY total DESC LIMIT 10;\n\n");
    QString out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    return out;
}

double best(int runs, const std::function<void()> &work)
{
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, double(timer.nsecsElapsed()) / 1e9);
    }
    return fastest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qsizetype size = 4 * 1024 * 1024;
    std::printf("keyword-level highlighting (keywords, strings, numbers, comments; no grammar)\n");
    double totalBytes = 0, highlightSeconds = 0, splitSeconds = 0;
    for (const char *language : {"c", "python", "javascript", "shell", "sql"}) {
        const QString text = source(language, size);
        const double megabytes = double(text.toUtf8().size()) / 1e6;
        qsizetype lines = 0;
        // Beyond the highlighter's size limit the text is cut into parts it still colours.
        const auto highlightAll = [&] {
            lines = 0;
            for (qsizetype at = 0; at < text.size(); at += CodeHighlighter::maxHighlighted)
                lines += CodeHighlighter::highlight(text.mid(at, CodeHighlighter::maxHighlighted), QString::fromLatin1(language),
                                                    false)
                             .size();
        };
        const double highlight = best(5, highlightAll);
        const double split = best(5, [&] { lines = std::max(lines, text.split(QLatin1Char('\n')).size()); });
        std::printf("%-10s %6.1f MB: highlighted %6.1f MB/s, plain line split %7.1f MB/s\n", language, megabytes,
                    megabytes / highlight, megabytes / split);
        totalBytes += megabytes;
        highlightSeconds += highlight;
        splitSeconds += split;
    }
    const double rate = totalBytes / highlightSeconds;
    std::printf("all        %6.1f MB: highlighted %6.1f MB/s, plain line split %7.1f MB/s%s\n", totalBytes, rate,
                totalBytes / splitSeconds, rate >= 20 ? "" : "  (below 20 MB/s)");
    return 0;
}
