#pragma once

// An SVG made safe to draw: every link to something outside the picture (another file, a web
// address) is dropped, so drawing it reads nothing but its own bytes. Links inside the picture
// ("#id") and embedded data ("data:") stay. Markup that does not read gives an empty result.

#include <QByteArray>

namespace SvgSafety {

QByteArray withoutOutsideLinks(const QByteArray &svg);

} // namespace SvgSafety
