#pragma once

// A Markdown document cut into runs of Markdown and the stand-alone picture lines between them,
// which are drawn in place from the server. A picture line inside a fenced code block stays code.

#include <QList>
#include <QString>

namespace DocumentMarkdown {

struct Part {
    enum class Kind { markdown, image };
    Kind kind = Kind::markdown;
    QString text;   // markdown: the run's lines joined by "\n"
    QString source; // image: the address or path as written
    QString alt;    // image: the alternative text, possibly empty
    bool operator==(const Part &) const = default;
};

QList<Part> parts(const QString &text);

} // namespace DocumentMarkdown
