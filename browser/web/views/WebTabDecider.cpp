#include "browser/web/views/WebTabDecider.h"

#include "core/Log.h"

#include <array>

namespace {

struct SchemeRule {
    QLatin1StringView scheme;
    bool prefix; // every scheme that begins so
    WebTabDecider::SchemeKind kind;
};

using Kind = WebTabDecider::SchemeKind;

// Schemes, compared in lower case; any scheme not listed (the empty one too) is another
// application's.
constexpr std::array schemeRules{
    SchemeRule{QLatin1StringView("http"), false, Kind::page},
    SchemeRule{QLatin1StringView("https"), false, Kind::page},
    SchemeRule{QLatin1StringView("about"), false, Kind::page},
    SchemeRule{QLatin1StringView("blob"), false, Kind::page},
    SchemeRule{QLatin1StringView("data"), false, Kind::page},
    SchemeRule{QLatin1StringView("javascript"), false, Kind::page},
    // A page must not open or run what lies on this computer.
    SchemeRule{QLatin1StringView("file"), false, Kind::refused},
    // Nor drive this app through its own links.
    SchemeRule{QLatin1StringView("vantle"), false, Kind::refused},
    SchemeRule{QLatin1StringView("vantle-"), true, Kind::refused},
    // Another browser's internal links open nothing here.
    SchemeRule{QLatin1StringView("x-safari-"), true, Kind::refused},
};

const char *typeName(WebTabDecider::NavigationType type)
{
    using Type = WebTabDecider::NavigationType;
    switch (type) {
    case Type::linkClicked:
        return "link";
    case Type::typed:
        return "typed";
    case Type::formSubmitted:
        return "form";
    case Type::backForward:
        return "back or forward";
    case Type::reload:
        return "reload";
    case Type::other:
        return "script";
    case Type::redirect:
        return "redirect";
    }
    return "other";
}

} // namespace

WebTabDecider::WebTabDecider() = default;

WebTabDecider::WebTabDecider(Handlers handlers) : m_handlers(std::move(handlers)) {}

WebTabDecider::SchemeKind WebTabDecider::schemeKind(const QString &scheme)
{
    const QString lower = scheme.toLower();
    for (const SchemeRule &rule : schemeRules)
        if (rule.prefix ? lower.startsWith(rule.scheme) : lower == rule.scheme)
            return rule.kind;
    return SchemeKind::other;
}

WebTabDecider::Decision WebTabDecider::decide(const QUrl &url, NavigationType type, Target target)
{
    switch (schemeKind(url.scheme())) {
    case SchemeKind::refused:
        qCInfo(lcBrowser, "web tab refused a %s to %s", typeName(type), qUtf8Printable(logAddress(url)));
        return Decision::cancel;
    case SchemeKind::other:
        return handOff(url, type, target);
    case SchemeKind::page:
        break;
    }
    // Frames inside the page are the page's own business.
    if (target == Target::subframe)
        return Decision::allow;
    if (m_handlers.allowsNavigation && !m_handlers.allowsNavigation(url, type))
        return Decision::cancel;
    return target == Target::newWindow ? Decision::loadHere : Decision::allow;
}

WebTabDecider::Decision WebTabDecider::decideNewWindow(const QUrl &url, bool userInitiated)
{
    return decide(url, userInitiated ? NavigationType::linkClicked : NavigationType::other, Target::newWindow);
}

WebTabDecider::Decision WebTabDecider::handOff(const QUrl &url, NavigationType type, Target target)
{
    // Only a link activated in the page itself (or towards a new window) reaches another
    // application; a script, a redirect or a frame never does.
    if (type != NavigationType::linkClicked || target == Target::subframe)
        return Decision::cancel;
    auto link = ExternalLink::appOpening(url, m_handlers.apps);
    if (!link)
        return Decision::cancel;
    // One question at a time: a page can neither stack them nor swap the link under the person's
    // answer.
    if (m_handlers.offering && m_handlers.offering()) {
        qCInfo(lcBrowser, "web tab left a link to %s unasked: another is being asked", qUtf8Printable(logAddress(url)));
        return Decision::cancel;
    }
    if (m_handlers.openElsewhere)
        m_handlers.openElsewhere(std::move(*link));
    return Decision::cancel;
}

WebTabDecider::ChallengeAnswer WebTabDecider::challenge(Challenge kind) const
{
    // A proxy's challenge is not the page's: this app sets no proxy that would ask.
    if (kind == Challenge::http && m_handlers.signsIn)
        return ChallengeAnswer::signIn;
    return ChallengeAnswer::decline;
}

QString WebTabDecider::logAddress(const QUrl &url)
{
    const QUrl bare = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!url.isValid() || !bare.isValid())
        return QStringLiteral("?");
    // A data or mail address carries its whole content in the path.
    constexpr qsizetype longest = 200;
    const QString path = bare.path(QUrl::FullyEncoded);
    QString text = bare.toString(QUrl::FullyEncoded);
    if (path.size() > longest)
        text.chop(path.size() - longest);
    return path.size() > longest ? text + QStringLiteral("…") : text;
}
