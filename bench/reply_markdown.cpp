// Parsing agent replies and building them while they stream.
//
// Prints: the time to parse a 60 KB reply of mixed Markdown (headings, lists, code, tables,
// links) and build its blocks, whole and chunk by chunk as the app does, beside cmark-gfm's own
// parse of the same text (the library the parser uses, called directly here as the baseline);
// then 50 KB replies grown in 20-byte steps through the reply builder, with the cost of one step
// near the first, the 25th and the 50th kilobyte. Only the reply's last chunk is rebuilt, so the
// step cost stays flat. Targets: at most 3 times cmark-gfm's parse; flat steps.

#include "chat/reply/MarkdownCache.h"
#include "chat/reply/MarkdownParser.h"
#include "chat/reply/ReplyBuilder.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QCoreApplication>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Thread CPU time in microseconds: other programs on the machine do not count.
double cpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// About `size` characters of mixed Markdown; every chunk (every stretch between blank lines) is
// unique, so that no cache of the parser or the builder serves a chunk it met before, and
// `variant` changes the words, so that replies of different variants share no chunk.
QString mixedReply(qsizetype size, int variant = 0)
{
    QString out;
    for (int i = 1 + variant * 100000; out.size() < size; ++i) {
        out += QStringLiteral(
                   "## Step %1: update the parser\n\n"
                   "The change in `src/parser/Reader.cpp:120` keeps **every** block and *each* inline mark; see "
                   "[the notes](https://example.com/notes/%1) and /tmp/out-%1.csv for the figures.\n"
                   "A second line of the same paragraph goes on with ~~old~~ new words.\n\n"
                   "- first item %1 with `code`\n- second item\n  - nested item with a [link](https://example.org)\n"
                   "- [x] a finished task\n\n"
                   "1. one of %1\n2. two\n\n"
                   "```cpp\nint main() {\n    return %1;\n}\n```\n\n"
                   "| Name | Size | Kind |\n|:-----|-----:|:----:|\n| a%1.txt | 12 | file |\n| src | 4096 | folder |\n\n"
                   "> A quoted remark about step %1.\n\n")
                   .arg(i);
    }
    return out.left(size);
}

// The median of several runs, in milliseconds of thread CPU time.
double typical(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuMicros();
        work();
        times.push_back((cpuMicros() - start) / 1e3);
    }
    return median(times);
}

void cmarkParse(const QByteArray &utf8)
{
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *root = cmark_parser_finish(parser);
    cmark_node_free(root);
    cmark_parser_free(parser);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Freed versions of the reply stay with the allocator instead of going back to the system
    // at once, as in a long-running app: the steps measure the builder, not the allocator.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    cmark_gfm_core_extensions_ensure_registered();

    {
        // Within the parser's length budget, so that the whole reply is parsed, not shown as written.
        const QString reply = mixedReply(60 * 1024);
        const QByteArray utf8 = reply.toUtf8();
        // The three are measured in turn in every round, so that a busy machine slows all alike;
        // the figures are medians over the rounds.
        const int runs = 30;
        std::vector<double> library, whole, chunked, wholeRatio, chunkedRatio;
        qsizetype blocks = 0, chunkCount = 0;
        for (int round = 0; round < runs; ++round) {
            library.push_back(typical(1, [&] { cmarkParse(utf8); }));
            whole.push_back(typical(1, [&] { blocks = MarkdownParser::parse(reply).size(); }));
            chunked.push_back(typical(1, [&] {
                const QStringList chunks = splitMarkdownChunks(reply);
                chunkCount = chunks.size();
                for (const QString &chunk : chunks)
                    MarkdownParser::parse(chunk);
            }));
            wholeRatio.push_back(whole.back() / library.back());
            chunkedRatio.push_back(chunked.back() / library.back());
        }
        std::printf("60 KB mixed reply (%lld blocks, %lld chunks)%s\n", qlonglong(blocks), qlonglong(chunkCount),
                    MarkdownParser::withinBudgets(reply) ? "" : "  (PAST THE PARSER'S BUDGETS: the whole is not parsed)");
        std::printf("  cmark-gfm parse alone:               %7.2f ms\n", median(library));
        std::printf("  parse and build blocks, whole:       %7.2f ms  (%.2fx)\n", median(whole), median(wholeRatio));
        std::printf("  parse and build blocks, by chunk:    %7.2f ms  (%.2fx)%s\n", median(chunked), median(chunkedRatio),
                    median(wholeRatio) <= 3.0 && median(chunkedRatio) <= 3.0 ? "" : "  (over 3x)");
    }

    {
        // Five different replies, each grown from nothing to 50 KB; the cost of a step is taken as
        // the median of the steps within half a kilobyte of a position, over all five.
        const qsizetype step = 20;
        const ReplyBuilder::Style style;
        std::vector<double> near[3];
        const qsizetype positions[3] = {1, 25, 50};
        qsizetype pieces = 0, builds = 0;
        for (int variant = 1; variant <= 5; ++variant) {
            const QString reply = mixedReply(50 * 1024, variant);
            // Each version is made just before it is built, as the chat's model makes it when a
            // piece of the reply arrives.
            QString version;
            for (qsizetype n = step; n <= reply.size(); n += step) {
                version = version + reply.mid(n - step, step);
                const double start = cpuMicros();
                pieces = ReplyBuilder::pieces(version, {}, style).size();
                const double spent = cpuMicros() - start;
                ++builds;
                for (int p = 0; p < 3; ++p) {
                    if (version.size() > positions[p] * 1024 - 512 && version.size() <= positions[p] * 1024 + 512)
                        near[p].push_back(spent);
                }
            }
        }
        std::printf("50 KB replies grown in %lld-byte steps (%lld builds of 5 replies, %lld pieces at the end)\n",
                    qlonglong(step), qlonglong(builds), qlonglong(pieces));
        for (int p = 0; p < 3; ++p)
            std::printf("  one step near %2lld KB: %7.1f us (median, thread CPU time)\n", qlonglong(positions[p]),
                        median(near[p]));
        std::printf("  caches: %lld chunk texts (%.1f MB), %lld chunk blocks (%.1f MB), %lld built chunks (%.1f MB)\n",
                    qlonglong(MarkdownCache::chunkCache().count()), MarkdownCache::chunkCache().bytes() / 1048576.0,
                    qlonglong(MarkdownCache::blockCache().count()), MarkdownCache::blockCache().bytes() / 1048576.0,
                    qlonglong(ReplyBuilder::cachedCount()), ReplyBuilder::cachedBytes() / 1048576.0);
    }
    return 0;
}
