#pragma once

// The navigation policy of one web tab: which navigations of its page load, which links go to
// another application (after the person agrees), where a page's new window opens, and how an HTTP
// sign-in challenge is answered. It knows the engine's facts only; the tab's own rules (the
// agent's redirect rule, its sign-in) come in as handlers. Main thread only.

#include "browser/ExternalLink.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class WebTabDecider {
public:
    // Qt WebEngine's navigation types, in its order.
    enum class NavigationType { linkClicked, typed, formSubmitted, backForward, reload, other, redirect };
    // Where a navigation happens: the page itself, a frame inside it, or a window the page asks for.
    enum class Target { mainFrame, subframe, newWindow };
    enum class Decision {
        allow,
        cancel,
        // A new window's address, loaded in the tab itself instead.
        loadHere,
    };
    // What an address is to a tab, by its scheme.
    enum class SchemeKind {
        page,    // loads in the tab
        refused, // never loads nor leaves: local files, this app's own links
        other,   // another application's: offered to the person
    };
    // The challenges Qt WebEngine hands over.
    enum class Challenge { http, proxy };
    enum class ChallengeAnswer {
        signIn,  // the tab asks for (or has) a credential
        decline, // answered with none: the page gets the server's refusal
    };

    struct Handlers {
        // The application that opens an address (its display name), or none.
        ExternalLink::AppLookup apps;
        // Offers a link to the person; a question already up is never replaced.
        std::function<void(ExternalLink)> openElsewhere;
        // The tab's own yes or no for a navigation of the page or a new window.
        std::function<bool(const QUrl &, NavigationType)> allowsNavigation;
        // The tab can ask for a sign-in.
        bool signsIn = false;
        // A link is being offered now.
        std::function<bool()> offering;
    };

    WebTabDecider();
    explicit WebTabDecider(Handlers handlers);
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    static SchemeKind schemeKind(const QString &scheme);
    Decision decide(const QUrl &url, NavigationType type, Target target);
    // A window the page asks for: the person's click counts as a link, a script's as other.
    Decision decideNewWindow(const QUrl &url, bool userInitiated);
    ChallengeAnswer challenge(Challenge kind) const;

    // An address as log lines carry it: scheme, host, port and path; never the user, password,
    // query or fragment.
    static QString logAddress(const QUrl &url);

private:
    Decision handOff(const QUrl &url, NavigationType type, Target target);

    Handlers m_handlers;
};
