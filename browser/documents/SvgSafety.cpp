/*
 * Copies an SVG token by token from an XML reader to a writer, leaving out what points beyond the
 * picture. Elements, attributes and text are each tested on the way, all through staysInside(),
 * which accepts only "#" and "data:" values. Token kinds the switch doesn't name are dropped, and
 * a reading error throws away everything written so far.
 */
#include "browser/documents/SvgSafety.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace SvgSafety {

namespace {

// A list of what may stay, not of what must go: relative paths, unknown schemes and an empty value
// all count as outside.
bool staysInside(QStringView value)
{
    const QStringView trimmed = value.trimmed();
    return trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

// "url(...)" in a style or presentation attribute that names anything but an id in the picture.
bool namesOutside(QStringView value)
{
    qsizetype at = 0;
    while ((at = value.indexOf(QLatin1String("url("), at, Qt::CaseInsensitive)) >= 0) {
        // Moves past this "url(" so the next search finds a later one: in "url(#a) url(b.png)" the
        // first passes and the second decides.
        at += 4;
        QStringView rest = value.mid(at).trimmed();
        // The opening quote is dropped so that url('#a') is judged like url(#a).
        if (rest.startsWith(QLatin1Char('\'')) || rest.startsWith(QLatin1Char('"')))
            rest = rest.mid(1);
        if (!staysInside(rest))
            return true;
    }
    return false;
}

} // namespace

QByteArray withoutOutsideLinks(const QByteArray &svg)
{
    QByteArray out;
    QXmlStreamReader reader(svg);
    QXmlStreamWriter writer(&out);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement: {
            // A picture drawn from outside goes whole.
            const QStringView name = reader.name();
            // name() leaves out the prefix, so "svg:image" is caught as well; the same goes for
            // "xlink:href" below.
            if (name == QLatin1String("image") || name == QLatin1String("feImage")) {
                const auto attributes = reader.attributes();
                const bool outside = std::any_of(attributes.cbegin(), attributes.cend(), [](const QXmlStreamAttribute &a) {
                    return a.name() == QLatin1String("href") && !staysInside(a.value());
                });
                const bool none = std::none_of(attributes.cbegin(), attributes.cend(),
                                               [](const QXmlStreamAttribute &a) { return a.name() == QLatin1String("href"); });
                if (outside || none) {
                    // Reads on to the matching end tag, so the writer never sees an end without
                    // its start, and children of the picture go with it.
                    reader.skipCurrentElement();
                    break;
                }
            }
            // Written by their names as they stand, prefixes and namespace declarations included.
            writer.writeStartElement(reader.qualifiedName().toString());
            // The reader keeps namespace declarations apart from attributes(), so they are written
            // by hand; without them a prefix such as "xlink:" would be undeclared in the result.
            for (const auto &ns : reader.namespaceDeclarations())
                writer.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                            : QStringLiteral("xmlns:") + ns.prefix().toString(),
                                      ns.namespaceUri().toString());
            for (const auto &attribute : reader.attributes()) {
                const bool link = attribute.name() == QLatin1String("href") || attribute.name() == QLatin1String("src");
                // Only the attribute goes; the element and its children stay. The url() test
                // covers every attribute, `style` and `fill` among them.
                if ((link && !staysInside(attribute.value())) || namesOutside(attribute.value()))
                    continue;
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            // Style sheets may import other files.
            if (reader.text().contains(QLatin1String("@import"), Qt::CaseInsensitive) || namesOutside(reader.text()))
                break;
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            // Document type declarations (with their entities), processing instructions and
            // comments are left out.
            break;
        }
    }
    if (reader.hasError())
        return {};
    return out;
}

} // namespace SvgSafety
