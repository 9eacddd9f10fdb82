#pragma once

// The one wren sprite every drawing uses: the built-in one with the installed looks
// catalogue merged in, read and tested once per process and replaced only when a newer catalogue
// is installed. Callable from any thread (one lock).

#include "chat/looks/PixelWren.h"

#include <optional>

namespace PixelWren {

// A copy of the sprite in use, built on the first call.
Sprite currentSprite();
// Makes `sprite` the one in use, with the catalogue version it came with.
void installSprite(const Sprite &sprite, std::optional<qint64> version);
// The version of the installed catalogue, none while none is in use.
std::optional<qint64> installedVersion();
// The folder the catalogue is installed in: "Looks" in the Application Support folder.
QString looksFolder();
// Forgets the built sprite so that the next call builds it again (tests only).
void resetCurrentSpriteForTests();

} // namespace PixelWren
