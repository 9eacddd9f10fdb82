#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <optional>

// The app's small settings ("user defaults"): a typed store of JSON values under dotted keys, kept
// in one JSON file in the config folder and written whole and atomically on every change.
// Data values are kept as Base64 text. A value of the wrong type reads as absent from the typed
// getters; callers decide what absent means. A file that cannot be read gives empty settings and
// is kept aside before the first write; when saving fails, saveProblem says so until a save works.
class Defaults : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString saveProblem READ saveProblem NOTIFY saveProblemChanged)
public:
    explicit Defaults(QString path, QObject *parent = nullptr);

    // The app-wide instance at AppPaths::config() + "/defaults.json". Tests may replace it.
    static Defaults &shared();
    static void setShared(Defaults *defaults);

    QString path() const { return m_path; }
    bool contains(const QString &key) const { return m_values.contains(key); }
    QJsonValue value(const QString &key) const { return m_values.value(key); }
    void setValue(const QString &key, const QJsonValue &value);
    void remove(const QString &key);
    // Forgets every value without writing the file or telling anyone (the reset deletes the file
    // and quits next).
    void clear() { m_values = {}; }

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QJsonArray> arrayValue(const QString &key) const;
    std::optional<QJsonObject> objectValue(const QString &key) const;

    void setBool(const QString &key, bool value) { setValue(key, value); }
    void setDouble(const QString &key, double value) { setValue(key, value); }
    void setString(const QString &key, const QString &value) { setValue(key, value); }
    void setData(const QString &key, const QByteArray &value);

    // Why the last save failed, for the user; empty while saving works. Changes stay in memory
    // and the next change writes them all.
    QString saveProblem() const { return m_saveProblem; }

Q_SIGNALS:
    void changed(const QString &key);
    void saveProblemChanged();

private:
    void save();
    void setSaveProblem(const QString &problem);

    QString m_path;
    QJsonObject m_values;
    // The file on disk could not be read and was not kept aside yet.
    bool m_unreadable = false;
    QString m_saveProblem;
};
