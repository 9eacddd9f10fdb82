#pragma once

#include "connection/wire/JSONValue.h"

#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

// The answer form of an agent's question, built from the JSON Schema of the answer it expects:
// one field per member (choices, multiple choice, text, a switch, a number), each with its title,
// help text, default and an optional free-text "own answer". Also the rules on the person's
// answers: what a new form starts with, which required fields are missing, whether it may be
// sent, what is sent, and how an answer reads in the transcript. Answers are kept by the question
// card, keyed by field and companion names.
struct QuestionForm {
    using Answers = QMap<QString, JSONValue>;

    struct Choice {
        QString value;
        QString title;
        std::optional<QString> detail;

        bool operator==(const Choice &) const = default;
    };

    class Kind {
    public:
        struct Single {
            QList<Choice> choices;
            bool operator==(const Single &) const = default;
        };
        struct Multiple {
            QList<Choice> choices;
            bool operator==(const Multiple &) const = default;
        };
        struct Text {
            bool operator==(const Text &) const = default;
        };
        struct Toggle {
            bool operator==(const Toggle &) const = default;
        };
        struct Number {
            bool integer = false;
            bool operator==(const Number &) const = default;
        };
        using Value = std::variant<Single, Multiple, Text, Toggle, Number>;

        Kind() : m_value(Text{}) {}
        Kind(Single value) : m_value(std::move(value)) {}
        Kind(Multiple value) : m_value(std::move(value)) {}
        Kind(Text value) : m_value(value) {}
        Kind(Toggle value) : m_value(value) {}
        Kind(Number value) : m_value(value) {}
        const Value &value() const { return m_value; }
        template <typename T>
        const T *as() const
        {
            return std::get_if<T>(&m_value);
        }
        // The choices of a single or multiple choice field; empty for the others.
        QList<Choice> choices() const;

        bool operator==(const Kind &) const = default;

    private:
        Value m_value;
    };

    // The free-text companion of a field: the member named like the field with "_custom".
    struct Other {
        QString name;
        QString title;
        std::optional<QString> detail;

        bool operator==(const Other &) const = default;
    };

    struct Field {
        QString name;
        QString title;
        std::optional<QString> detail;
        Kind kind;
        bool required = false;
        std::optional<JSONValue> defaultValue;
        std::optional<Other> other;

        // How an answered value reads in the transcript: choice titles, "Yes"/"No", numbers in
        // the user's locale; none for objects, null and nothing.
        std::optional<QString> answerText(const std::optional<JSONValue> &value) const;

        bool operator==(const Field &) const = default;
    };

    QList<Field> fields;

    static QuestionForm fromSchema(const JSONValue &schema);
    static Kind fieldKind(const JSONValue &property);
    static QList<Choice> choices(const JSONValue *schema);

    Answers initialAnswers() const;
    QList<Field> missingRequired(const Answers &answers) const;
    bool canSubmit(const Answers &answers) const;
    // The content of an "accept" answer.
    Answers answerContent(const Answers &answers) const;

    bool operator==(const QuestionForm &) const = default;
};

size_t qHash(const QuestionForm::Choice &choice, size_t seed = 0) noexcept;
size_t qHash(const QuestionForm::Kind &kind, size_t seed = 0) noexcept;
size_t qHash(const QuestionForm::Other &other, size_t seed = 0) noexcept;
size_t qHash(const QuestionForm::Field &field, size_t seed = 0) noexcept;
size_t qHash(const QuestionForm &form, size_t seed = 0) noexcept;
