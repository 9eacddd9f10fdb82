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

// Run at the creation of every document: the channel's client, the listener that reports the
// person's own pointer, key and wheel use (trusted events only, at most once a second), and the
// document's change clock (`vantleChanges.last`: the page's time of its last mutation or finished
// network resource).
QString documentScript();

// How a body given to call() runs: as the body of an asynchronous function (it may await), or of
// a plain one that returns its value, or a promise of it, or throws.
enum class Body { mayAwait, returns };

// The text that runs `body` with `args` as its constants. Its own value is the outcome when the
// body ended at once: "=" and the result's JSON, or "!" and the error's text. A body that gave a
// promise hands its outcome to the bridge later, as call `id` (reply(id, JSON) or fail(id, text)),
// and the text's value is "…"; an empty value means no outcome will come (a page without the
// app's channel).
QString call(int id, const QString &body, const QJsonObject &args, Body kind = Body::mayAwait);

} // namespace WebScripts
