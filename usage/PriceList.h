#pragma once

// The model price catalogue: per model id the prices of input, output, cache-read and cache-write
// tokens, each for `perTokens` tokens. The app carries one (the resource "prices.json"); newer
// ones come from the service.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

struct PriceList {
    struct ModelPrice {
        std::optional<QString> provider;
        std::optional<double> input;
        std::optional<double> output;
        std::optional<double> cacheRead;
        std::optional<double> cacheWrite;
        bool operator==(const ModelPrice &) const = default;
    };

    std::optional<QString> source;
    std::optional<double> fetchedAt; // kept as it came
    QString currency;
    double perTokens = 0;
    QHash<QString, ModelPrice> models;

    // The catalogue in JSON (snake_case keys, which are read converted: per_tokens fills
    // perTokens, and model ids are converted the same way); none when it does not read as one.
    static std::optional<PriceList> decode(const QByteArray &json);
    // The catalogue the app carries; read once. None when the resource is missing or unreadable.
    static const std::optional<PriceList> &builtIn();

    // The price of a model as an agent names it: the id in lower case; then what follows its last
    // "/" and precedes its first "["; then that without a trailing release date ("-20250514").
    std::optional<ModelPrice> price(const QString &model) const;

    bool operator==(const PriceList &) const = default;
};

// A JSON key converted from snake_case ("per_tokens" → "perTokens"; "_x" and "a-b" unchanged).
QString priceKeyFromSnakeCase(const QString &key);
