#pragma once

// What a log may say of a daemon request's parameters: the same JSON with every secret value
// hidden (all but the plainly public members of the requests that carry keys, "credentials.set"
// and "provider.set", and any password, secret, token or API key elsewhere) and long texts cut.

#include <QString>

// `params` is the request's JSON text; anything that is not a JSON object is logged as its size.
QString redactedParams(const QString &method, const QString &params);
