/*
 * Holds the state of one page download and puts it into words for the list. It starts as running,
 * and the first of setSaved(), setFailed() and setCancelled() decides the outcome; later ones are
 * ignored. The fraction and the status line are worked out from the fields at each read, and
 * changed() tells when to read again.
 */
#include "browser/web/views/PageDownload.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

PageDownload::PageDownload(const QUuid &itemID, const QUrl &source, const QString &name, const std::optional<QString> &named,
                           QObject *parent)
    : QObject(parent), m_itemID(itemID), m_source(source), m_name(name), m_named(named)
{}

QString PageDownload::stateName() const
{
    switch (m_state) {
    case State::running:
        return QStringLiteral("running");
    case State::saved:
        return QStringLiteral("saved");
    case State::failed:
        return QStringLiteral("failed");
    case State::cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

std::optional<double> PageDownload::fraction() const
{
    // An expected size of 0 stands for unknown, which also keeps the division from dividing by
    // zero. More bytes than announced still give 1.
    if (m_expected <= 0)
        return std::nullopt;
    return std::min(1.0, double(m_received) / double(m_expected));
}

QString PageDownload::statusLine() const
{
    const QLocale locale;
    // SI units count in thousands with one decimal, so 1500 bytes read as 1.5 kB in an English
    // locale.
    const auto size = [&](qint64 bytes) { return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); };
    switch (m_state) {
    case State::running:
        if (m_expected < 1)
            return size(m_received);
        return QCoreApplication::translate("PageDownload", "%1 of %2").arg(size(m_received), size(m_expected));
    case State::saved: {
        // Names just the folder that holds the file: /home/me/Downloads/a.pdf gives Downloads.
        QString text = QCoreApplication::translate("PageDownload", "Saved to %1")
                           .arg(QFileInfo(QFileInfo(m_savedFile).absolutePath()).fileName());
        if (m_received >= 1)
            text += QStringLiteral(" \u00B7 ") + size(m_received);
        return text;
    }
    case State::failed:
        return m_failure;
    case State::cancelled:
        return QCoreApplication::translate("PageDownload", "Cancelled");
    }
    return {};
}

void PageDownload::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void PageDownload::setCounts(qint64 received, qint64 expected)
{
    // The engine reports an unknown total as -1; as 0 it reads as unknown in fraction() and
    // statusLine().
    received = std::max<qint64>(received, 0);
    expected = std::max<qint64>(expected, 0);
    if (received == m_received && expected == m_expected)
        return;
    m_received = received;
    m_expected = expected;
    Q_EMIT changed();
}

void PageDownload::setSaved(const QString &file)
{
    // A download that has already ended keeps its outcome, and no second changed() goes out.
    if (!isRunning())
        return;
    m_state = State::saved;
    m_savedFile = file;
    Q_EMIT changed();
}

void PageDownload::setFailed(const QString &sentence)
{
    if (!isRunning())
        return;
    m_state = State::failed;
    m_failure = sentence;
    Q_EMIT changed();
}

void PageDownload::setCancelled()
{
    if (!isRunning())
        return;
    m_state = State::cancelled;
    Q_EMIT changed();
}
