/*
 * Sorts a link into web address, server path or nothing; paths go through resolveServerPath, whose
 * empty result becomes none.
 */
#include "chat/reply/ReplyLink.h"

#include "chat/reply/ReplyPaths.h"

namespace {

ReplyLink fromPath(const QString &path, const QString &cwd, const std::optional<QString> &home)
{
    if (const auto resolved = resolveServerPath(path, cwd, home))
        return ReplyLink::serverFile(*resolved);
    return ReplyLink::none();
}

} // namespace

ReplyLink ReplyLink::classify(const QUrl &url, const QString &cwd, const std::optional<QString> &home)
{
    const QString text = url.toString(QUrl::FullyEncoded).trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
        return none();
    // Read from the text because QUrl would take "main.cpp" in "main.cpp:12" for a scheme;
    // urlScheme finds none, so it stays a path.
    const auto scheme = urlScheme(text);
    if (scheme && *scheme != QStringLiteral("file"))
        return web(url);
    if (scheme)
        return fromPath(url.path(QUrl::FullyDecoded), cwd, home);
    return fromPath(percentDecodedOrSame(text), cwd, home);
}
