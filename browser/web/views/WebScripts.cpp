#include "browser/web/views/WebScripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace WebScripts {

namespace {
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
    static const QString text = channelClient() + QStringLiteral(R"JS(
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
})();)JS").replace(QStringLiteral("%1"), QLatin1String(bridgeName));
    return text;
}

QString call(int id, const QString &body, const QJsonObject &args)
{
    // The arguments arrive as one JSON literal; each key (the app's own names) becomes a constant.
    QString constants = QStringLiteral("const args = ") + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))
                        + QStringLiteral(";");
    for (auto it = args.begin(); it != args.end(); ++it)
        constants += QStringLiteral(" const %1 = args[%2];")
                         .arg(it.key(), QString::fromUtf8(QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    return QStringLiteral(R"JS(
(() => {
  if (!window.vantleBridge) return;
  window.vantleBridge.then(bridge => {
    %1
    (async () => {
%2
    })().then(value => bridge.reply(%3, JSON.stringify(value === undefined ? null : value)),
              error => bridge.fail(%3, String(error)));
  });
})();)JS")
        .arg(constants, body, QString::number(id));
}

} // namespace WebScripts
