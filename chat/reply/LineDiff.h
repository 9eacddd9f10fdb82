#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The line difference of a file change as the diff view shows it: removed and added lines with
// three lines of unchanged context around every change, longer unchanged stretches folded behind
// one row. A pure, deterministic function of its inputs; safe on any thread.
class LineDiff {
public:
    enum class Kind { context, removed, added };

    struct Line {
        Kind kind = Kind::context;
        QString text;
        std::optional<qint64> oldNumber;
        std::optional<qint64> newNumber;

        bool operator==(const Line &) const = default;
    };

    // A shown line, or lines folded behind one row.
    class Row {
    public:
        static Row line(Line line) { return Row(std::move(line)); }
        static Row folded(QList<Line> lines) { return Row(std::move(lines)); }

        const Line *shown() const { return std::get_if<Line>(&m_value); }
        const QList<Line> *foldedLines() const { return std::get_if<QList<Line>>(&m_value); }

        bool operator==(const Row &) const = default;

    private:
        explicit Row(Line line) : m_value(std::move(line)) {}
        explicit Row(QList<Line> lines) : m_value(std::move(lines)) {}
        std::variant<Line, QList<Line>> m_value;
        friend size_t qHash(const Row &row, size_t seed) noexcept;
    };

    struct Result {
        QList<Row> rows;
        int added = 0;
        int removed = 0;

        bool operator==(const Result &) const = default;
    };

    LineDiff() = delete;

    // An absent old text is a new file: every line added, numbered from 1, rows after the 200th
    // folded. Otherwise lines are numbered from `firstLine` on both sides.
    static Result compute(const std::optional<QString> &oldText, const QString &newText, const std::optional<qint64> &firstLine);

    // The lines of a text: cut at every line break (CR LF counts once), a last empty piece dropped.
    static QList<QString> lines(const QString &text);

    static constexpr int context = 3;
    static constexpr int newFileShown = 200;
};

size_t qHash(const LineDiff::Line &line, size_t seed = 0) noexcept;
size_t qHash(const LineDiff::Row &row, size_t seed = 0) noexcept;
size_t qHash(const LineDiff::Result &result, size_t seed = 0) noexcept;
