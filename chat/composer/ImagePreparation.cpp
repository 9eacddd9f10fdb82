/*
 * Supplies the translated sentences for images that cannot be sent, looked up in the ComposerBar
 * translation context.
 */
#include "chat/composer/ImagePreparation.h"

#include <QCoreApplication>

QString ImagePreparation::notAnImage()
{
    return QCoreApplication::translate("ComposerBar", "That file isn't an image Vantle can send.");
}

// The 64 MB in the sentence is maxSourceBytes (64 * 1024 * 1024) written out, so the two have to
// change together.
QString ImagePreparation::tooLarge()
{
    return QCoreApplication::translate("ComposerBar", "That image is larger than 64 MB, too large for Vantle to send.");
}

QString ImagePreparation::tooManyPixels()
{
    return QCoreApplication::translate("ComposerBar",
                                       "That image has too many pixels for Vantle to open, so it wasn't attached.");
}
