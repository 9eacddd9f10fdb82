#pragma once

// What a log may say of a daemon request's parameters: the same JSON with every secret value
// (the API keys of "credentials.set", the provider key of "provider.set", any password or token)
// replaced by a marker and long texts cut short.

#include <QString>

// `params` is the request's JSON text; anything that is not a JSON object is logged as its size.
QString redactedParams(const QString &method, const QString &params);
