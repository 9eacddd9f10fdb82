#pragma once

// The words of a document's error and can't-show screens.

#include "browser/documents/DocumentContent.h"

#include <QString>

namespace DocumentScreens {

// A read the server refused for lack of permission says this; it offers reading as administrator.
bool needsAdministrator(const QString &problem);
// A refusal made a sentence (first letter upper case, a full stop unless it ends in one); any
// other problem as it is.
QString problemText(const QString &problem);
// "Couldn't open <title>".
QString problemTitle(const QString &title);
// "<title> is 25 MB, too large to show here." or "<title> isn't text, an image or a PDF."
QString cantShowDescription(const QString &title, const DocumentContent &content);

} // namespace DocumentScreens
