#pragma once

// SnippetBarModel: the rules of the strip of snippet chips above a live terminal: which snippets
// the terminal's server is offered (every one for a server that isn't saved), and how many of them
// fit as chips, from the widths the invisible measuring row reports and the room there is.

#include "terminal/snippets/views/SnippetViewModel.h"

#include <QHash>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class SnippetBarModel : public SnippetViewModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY changed)
    Q_PROPERTY(QVariantList offered READ offeredMaps NOTIFY changed)
    Q_PROPERTY(double room READ room WRITE setRoom NOTIFY fittingChanged)
    Q_PROPERTY(int fitting READ fitting NOTIFY fittingChanged)

public:
    explicit SnippetBarModel(QObject *parent = nullptr);

    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    QList<Snippet> offered() const;
    QVariantList offeredMaps() const;
    double room() const { return m_room; }
    void setRoom(double room);
    // The measuring row's width of a snippet's chip.
    Q_INVOKABLE void setWidth(const QString &id, double width);
    int fitting() const;

    // How many leading chips fit in `room`: a chip not measured yet is infinitely wide; chips are
    // 4 apart; half a point of slack absorbs measuring errors.
    static int fittingCount(const QList<std::optional<double>> &widths, double room);

Q_SIGNALS:
    void fittingChanged();

private:
    QString m_serverID;
    double m_room = 0;
    QHash<QString, double> m_widths;
};
