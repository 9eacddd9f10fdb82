#pragma once

// What each of the agent's browser requests takes: every argument's type and which must be given.
// A request whose arguments have another shape (a list where a ref goes, a number for a text, a
// name no request takes) is refused before any rule judges it, so that nothing the rules could not
// read reaches the page.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace browser_tool_arguments {

// The sentence for the agent saying why `args` do not fit `op`; none when they fit.
std::optional<QString> problem(const QString &op, const QJsonObject &args);

} // namespace browser_tool_arguments
