#pragma once

// The keys of the composer's text field that its owner sees first.

#include <QObject>

namespace ComposerKeys {
Q_NAMESPACE
enum class ComposerKey { up, down, tab, escape };
Q_ENUM_NS(ComposerKey)
} // namespace ComposerKeys

using ComposerKeys::ComposerKey;
