#pragma once

// A server's web address that could not be opened from this device, with the sentence to show;
// and a link to show as a QR code.

#include <QString>
#include <QUrl>
#include <QUuid>

struct LinkProblem {
    QUuid id;
    QUrl url;
    QUuid serverID;
    QString message;
    bool operator==(const LinkProblem &) const = default;
};

struct LinkQR {
    QUrl url;
    bool operator==(const LinkQR &) const = default;
};
