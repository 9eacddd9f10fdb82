#pragma once

// The scripts the app puts into every web page. They run in a script world of their own, apart
// from the page's scripts, which can neither see them nor reach the channel they answer through.

#include <QJsonObject>
#include <QString>

namespace WebScripts {

// The world the app's scripts and its web channel live in.
inline constexpr quint32 world = 11;
// The name the tab's bridge object is published under in that world.
inline constexpr char bridgeName[] = "vantle";

// Run at the creation of every document: the channel's client, and the listener that reports
// the person's own pointer, key and wheel use (trusted events only, at most once a second).
QString documentScript();

// The text that runs `body` (a function body that may await and returns a value) with `args` as
// its constants, and hands the outcome to the bridge as call `id`: reply(id, JSON) or fail(id, text).
QString call(int id, const QString &body, const QJsonObject &args);

} // namespace WebScripts
