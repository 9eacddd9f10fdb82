/*
 * Builds the JavaScript texts that the app runs in pages. documentScript() joins the web channel's
 * client with two functions, one for the change clock and one for the bridge and the use listener.
 * call() wraps a body so that its outcome is either the script's own value or goes later through
 * window.vantleBridge, which documentScript() has to have set up in that document.
 */
#include "browser/web/views/WebScripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace WebScripts {

namespace {
// If the resource can't be opened the client is empty; the bridge function then finds no
// QWebChannel and returns, while the change clock still runs.
QString channelClient()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
} // namespace

QString documentScript()
{
    // Built once and shared by later calls. The name is put in before the parts are joined, so a
    // "%1" in the client's own text stays untouched.
    static const QString text = channelClient()
        + QStringLiteral(R"JS(
(() => {
  // The document's change clock: when it last changed (a mutation anywhere in it, or a finished
  // network resource), so that a wait for quiet on a page that has long been still answers at
  // once instead of watching it for the whole quiet time.
  if (globalThis.vantleChanges) return;
  const clock = { last: performance.now(), observer: null, network: null };
  const mark = () => { clock.last = performance.now(); };
  clock.observer = new MutationObserver(mark);
  clock.observer.observe(document, { childList: true, attributes: true, characterData: true, subtree: true });
  try {
    clock.network = new PerformanceObserver(list => { if (list.getEntries().length) mark(); });
    clock.network.observe({ type: 'resource' });
  } catch (e) { clock.network = null; }
  globalThis.vantleChanges = clock;
})();
(() => {
  if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  window.vantleBridge = new Promise(resolve => {
    new QWebChannel(qt.webChannelTransport, channel => resolve(channel.objects.%1));
  });
  let last = 0;
  const used = event => {
    if (!event.isTrusted) return;
    const now = Date.now();
    if (now - last < 1000) return;
    last = now;
    window.vantleBridge.then(bridge => bridge.used());
  };
  for (const type of ['pointerdown', 'keydown', 'wheel']) {
    window.addEventListener(type, used, { capture: true, passive: true });
  }
})();)JS")
              .replace(QStringLiteral("%1"), QLatin1String(bridgeName));
    return text;
}

// A `mayAwait` body becomes an async function, which gives a promise even when it ends at once, so
// its outcome goes over the channel; a `returns` body that gives 3 yields "=3" directly. An
// undefined result is sent as null, since JSON has no text for it. The four texts are filled in
// together, so a "%1" inside the body is not taken for a placeholder.
QString call(int id, const QString &body, const QJsonObject &args, Body kind)
{
    // The arguments arrive as one JSON literal; each key (the app's own names) becomes a constant.
    QString constants = QStringLiteral("const args = ") + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))
        + QStringLiteral(";");
    // {"n": 3} adds `const n = args["n"];`. Each key must be a valid JavaScript name other than
    // args, json and value, which the wrapper itself uses there. The quoted key comes from writing
    // a one-item array and cutting off its brackets.
    for (auto it = args.begin(); it != args.end(); ++it)
        constants +=
            QStringLiteral(" const %1 = args[%2];")
                .arg(it.key(),
                     QString::fromUtf8(QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    // An outcome at once travels back as the engine's own result of the script, which carries a
    // long text several times faster than the channel does.
    return QStringLiteral(R"JS(
(() => {
  const json = value => JSON.stringify(value === undefined ? null : value);
  let value;
  try {
    %1
    value = (%4() => {
%2
    })();
    if (!value || typeof value.then !== 'function') return '=' + json(value);
  } catch (error) {
    return '!' + String(error);
  }
  if (!window.vantleBridge) return '';
  window.vantleBridge.then(bridge => value.then(v => bridge.reply(%3, json(v)), error => bridge.fail(%3, String(error))));
  return '\u2026';
})();)JS")
        .arg(constants, body, QString::number(id), kind == Body::mayAwait ? QStringLiteral("async ") : QString());
}

} // namespace WebScripts
