/*
 * Keeps one sprite and its catalogue version behind a mutex and hands out copies. The first
 * currentSprite call builds the sprite from the built-in one and the two files in the looks
 * folder; later calls return the stored one. installSprite replaces sprite and version together,
 * so a reader under the lock sees a matching pair.
 */
#include "chat/looks/CurrentSprite.h"

#include "chat/looks/LooksFile.h"
#include "core/AppPaths.h"
#include "core/LooksSignature.h"

#include <QFile>

#include <mutex>

namespace PixelWren {

namespace {

struct Current {
    std::mutex lock;
    std::optional<Sprite> sprite;
    std::optional<qint64> version;
};

Current &current()
{
    static Current c;
    return c;
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

QString looksFolder()
{
    return AppPaths::applicationSupport() + QStringLiteral("/Looks");
}

Sprite currentSprite()
{
    Current &c = current();
    // Held through the file reads and the signature test, so threads that arrive during the first
    // build wait for its result instead of building their own.
    const std::lock_guard<std::mutex> guard(c.lock);
    if (c.sprite)
        return *c.sprite;
    Sprite sprite = builtInSprite();
    const auto catalogue = readFile(looksFolder() + QStringLiteral("/looks.json"));
    const auto signature = readFile(looksFolder() + QStringLiteral("/looks.json.sig"));
    if (catalogue && signature) {
        // No version is passed as in use, so a stored catalogue of any version can pass; a refused
        // one leaves the built-in sprite and no version.
        const auto verdict = LooksFile::verdict(*catalogue, QString::fromUtf8(*signature), builtInBytes(), std::nullopt,
                                                qint64(looksSchema()), verifyLooks);
        if (const auto *accepted = std::get_if<LooksFile::Accepted>(&verdict)) {
            sprite = LooksFile::merge(sprite, accepted->colors, accepted->accessories, accepted->order);
            c.version = accepted->version;
        }
    }
    c.sprite = sprite;
    return sprite;
}

void installSprite(const Sprite &sprite, std::optional<qint64> version)
{
    Current &c = current();
    const std::lock_guard<std::mutex> guard(c.lock);
    c.sprite = sprite;
    c.version = version;
}

std::optional<qint64> installedVersion()
{
    // Does not trigger the build: before currentSprite or installSprite has run, this is none.
    Current &c = current();
    const std::lock_guard<std::mutex> guard(c.lock);
    return c.version;
}

void resetCurrentSpriteForTests()
{
    Current &c = current();
    const std::lock_guard<std::mutex> guard(c.lock);
    c.sprite.reset();
    c.version.reset();
}

} // namespace PixelWren
