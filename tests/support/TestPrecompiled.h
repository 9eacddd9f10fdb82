#pragma once

// The headers most test programs read, compiled once for all of them when sources are batched.
// Only headers that test no macro a test program sets for itself (its folders, the daemons' paths,
// the Qt modules it links): GCC uses a compiled header only where those agree.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>
