#pragma once

// The catalogues the apps download, served from the operator's files in the data folder: the
// model price list ("prices.json", answered at "v1/prices" with an ETag so that an unchanged one
// costs no transfer) and the signed looks catalogue ("looks/looks.json" and its ".sig", made and
// signed with tools/looks-sign). Each file is read when asked for: the operator may replace it
// at any time.

#include "service/base/HttpMessage.h"

#include <string>

namespace svc {

class Catalogues {
public:
    explicit Catalogues(std::string dataFolder) : m_dataFolder(std::move(dataFolder)) {}

    // GET "v1/prices": 200 with the file and its ETag, 304 when "If-None-Match" names that ETag,
    // 404 while the operator has none (the apps keep their own copy).
    HttpResponse prices(const HttpRequest &request) const;
    // GET "/looks/looks.json" and "/looks/looks.json.sig", as they lie on disk (the apps check
    // the signature; the service never changes a byte of either).
    HttpResponse looks(const HttpRequest &request, bool signature) const;

    // The ETag of a file's bytes: a quoted SHA-256 prefix.
    static std::string etag(const std::string &bytes);

private:
    HttpResponse file(const HttpRequest &request, const std::string &relative, const std::string &type) const;
    std::string m_dataFolder;
};

} // namespace svc
