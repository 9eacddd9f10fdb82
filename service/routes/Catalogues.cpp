#include "service/routes/Catalogues.h"

#include "common/Digest.h"
#include "common/Files.h"
#include "service/base/ServiceError.h"

namespace svc {

namespace {

// Whether an "If-None-Match" value names `tag`: "*", or a comma-separated list holding it (weak
// tags compare by their opaque part, as a conditional GET allows).
bool matches(const std::string &header, const std::string &tag)
{
    size_t start = 0;
    while (start <= header.size()) {
        size_t end = header.find(',', start);
        if (end == std::string::npos)
            end = header.size();
        std::string one = header.substr(start, end - start);
        const auto first = one.find_first_not_of(" \t");
        const auto last = one.find_last_not_of(" \t");
        one = first == std::string::npos ? std::string() : one.substr(first, last - first + 1);
        if (one.rfind("W/", 0) == 0)
            one = one.substr(2);
        if (one == "*" || one == tag)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string Catalogues::etag(const std::string &bytes)
{
    return "\"" + sha256Hex(bytes).substr(0, 32) + "\"";
}

HttpResponse Catalogues::file(const HttpRequest &request, const std::string &relative, const std::string &type) const
{
    const auto bytes = readFile(m_dataFolder + "/" + relative);
    if (!bytes)
        throw ServiceError::notFound("This service has no such catalogue.");
    const std::string tag = etag(*bytes);
    // The apps ask again when they choose to; a cache between may keep the file but must ask first.
    std::vector<std::pair<std::string, std::string>> headers{{"ETag", tag}, {"Cache-Control", "no-cache"}};
    if (const std::string *condition = request.header("if-none-match"); condition && matches(*condition, tag))
        return {304, type, {}, std::move(headers)};
    return {200, type, *bytes, std::move(headers)};
}

HttpResponse Catalogues::prices(const HttpRequest &request) const
{
    return file(request, "prices.json", "application/json");
}

HttpResponse Catalogues::looks(const HttpRequest &request, bool signature) const
{
    return signature ? file(request, "looks/looks.json.sig", "text/plain; charset=utf-8")
                     : file(request, "looks/looks.json", "application/json");
}

} // namespace svc
