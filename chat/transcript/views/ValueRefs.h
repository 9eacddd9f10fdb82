#pragma once

// Reading the transcript's values back from the opaque QVariants the views hand around. Items have
// no empty state, so they are read in place rather than copied out.

#include <QMetaType>
#include <QVariant>

template <typename T>
const T *valueIn(const QVariant &variant)
{
    if (variant.metaType() != QMetaType::fromType<T>())
        return nullptr;
    return static_cast<const T *>(variant.constData());
}
