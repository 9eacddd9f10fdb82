#pragma once

// Whether an act of the agent in a page needs the person's approval first, what that approval
// says and whether the act may happen at all. The inputs: the op and its arguments as the agent
// sent them, the element record the in-page script described (none when the op names no element
// or describing failed) and the page's address. Judgements of labels, fields, addresses and hosts
// go to the guard rails.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class GuardRails;

// Why an act calls for approval whatever the chat's ask policy.
struct Consequence {
    enum class Reason { label, paymentField, paymentAction, sensitiveSite };
    QList<Reason> reasons; // in the order found, each once
    QString why;           // the approval's short phrase
    bool operator==(const Consequence &) const = default;

    // "label", "payment_field", "payment_action", "sensitive_site".
    static QString reasonName(Reason reason);
};

class ConsequenceRules {
public:
    explicit ConsequenceRules(const GuardRails &rails) : m_rails(rails) {}

    // Why the act counts as important under the "important" policy: "a new site", "submitting a
    // form", "a download", "a button that acts"; none otherwise. `target` is given for a navigate
    // only; `submits` for a type that sends its form.
    std::optional<QString> importantReason(const QString &op, const std::optional<QUrl> &target,
                                           const std::optional<QJsonObject> &element, bool submits,
                                           const std::optional<QString> &pageSite) const;
    std::optional<Consequence> consequence(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element,
                                           const std::optional<QUrl> &pageURL) const;
    bool involvesMoney(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element,
                       const std::optional<Consequence> &consequence, const std::optional<QUrl> &target) const;
    // The field must not be typed into at all.
    bool refusesTyping(const std::optional<QJsonObject> &element) const;
    // One entry of a described form's fields ({autocomplete, name, id}).
    bool isPaymentField(const QJsonObject &field) const;

private:
    const GuardRails &m_rails;
};
