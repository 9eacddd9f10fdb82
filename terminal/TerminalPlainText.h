#pragma once

// A program's terminal output as the plain lines a person read on its screen: escape sequences
// dropped, a line rewritten after a carriage return shown as it was left, the last lines kept.

#include <QByteArray>
#include <QString>

// The last `maxLines` non-empty-trailing lines of `output`, joined with line feeds.
QString terminalPlainText(const QByteArray &output, int maxLines);
