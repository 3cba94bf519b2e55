#pragma once

#include <string>
#include <string_view>

namespace morlane {

// How a navigation inside a reply's page came about (the web engine's own
// kinds, without its types).
enum class NavigationKind {
    linkClicked,
    typed,
    formSubmitted,
    backForward,
    reload,
    redirect,
    other
};

enum class NavigationDecision {
    accept,          // the page's own load or reload
    refuse,          // nothing happens
    openExternally,  // refused here, handed to the desktop's handler
};

// A reply's page never leaves itself: only loads of the page's own address
// go ahead. A clicked web or mail link goes to the desktop's handler; every
// other scheme (file, javascript, data, the app's own OAuth callback, …)
// goes nowhere, and so does any navigation of a frame inside the page.
class NavigationPolicy {
public:
    explicit NavigationPolicy(std::string pageUrl) : pageUrl_(std::move(pageUrl)) {}

    NavigationDecision decide(std::string_view url, NavigationKind kind, bool mainFrame) const;

    // The URL's scheme in lower case, or empty when it has none.
    static std::string schemeOf(std::string_view url);

    // What is handed to the desktop for a clicked link. A mail link keeps
    // its addresses and only the `subject` and `body` of its query: some
    // mail programs obey other fields (`attach=/etc/shadow`, `cc`, `bcc`),
    // which a reply must not be able to set. Other URLs pass unchanged.
    static std::string externalUrl(std::string_view url);

private:
    std::string pageUrl_;
};

}  // namespace morlane
