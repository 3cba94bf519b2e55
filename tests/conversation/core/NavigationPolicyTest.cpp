/*
 * Checks the rules by which a web page's navigations are accepted, handed to the desktop or
 * refused. A policy is built for one page address, and decide() weighs the requested address, the
 * kind of navigation and whether it concerns the main frame. schemeOf() and externalUrl() are
 * tested by themselves: the first reads the scheme from an address, the second trims an address
 * that is to be opened outside.
 */
#include "conversation/core/NavigationPolicy.h"

#include <gtest/gtest.h>

namespace morlane {
namespace {

using K = NavigationKind;
using D = NavigationDecision;

// The one address the policy under test lets the main frame load.
constexpr const char* kPage = "qrc:/morlane/markdown/index.html";

struct NavigationCase {
    const char* url;
    NavigationKind kind;
    bool mainFrame;
    NavigationDecision expected;
};

TEST(NavigationPolicyTest, DecidesEveryUrlAndKind) {
    // The kind matters as much as the address. The page's own address is accepted when typed,
    // reloaded or loaded as other, but refused as a clicked link or with a fragment added. An
    // https address is the reverse: opened outside when clicked, refused otherwise. The bare
    // "https:" shows that a scheme is enough for a click to go outside.
    const NavigationCase cases[] = {
        // The page's own load and reload.
        {kPage, K::typed, true, D::accept},
        {kPage, K::reload, true, D::accept},
        {kPage, K::other, true, D::accept},
        // Clicked links: web and mail go to the desktop, everything else nowhere.
        {"https://example.org/a?b=c#d", K::linkClicked, true, D::openExternally},
        {"http://example.org", K::linkClicked, true, D::openExternally},
        {"HTTPS://EXAMPLE.ORG", K::linkClicked, true, D::openExternally},
        {"mailto:someone@example.org", K::linkClicked, true, D::openExternally},
        {"file:///etc/passwd", K::linkClicked, true, D::refuse},
        {"javascript:alert(1)", K::linkClicked, true, D::refuse},
        {"data:text/html,<script>alert(1)</script>", K::linkClicked, true, D::refuse},
        {"morlane-oauth://oauth?code=1", K::linkClicked, true, D::refuse},
        {"ftp://example.org/file", K::linkClicked, true, D::refuse},
        {"qrc:/morlane/markdown/index.html", K::linkClicked, true, D::refuse},
        {"#section", K::linkClicked, true, D::refuse},
        {"", K::linkClicked, true, D::refuse},
        {"https:", K::linkClicked, true, D::openExternally},
        {"ht tp://example.org", K::linkClicked, true, D::refuse},
        // Anything else the page or the engine starts stays refused.
        {"https://example.org", K::typed, true, D::refuse},
        {"https://example.org", K::redirect, true, D::refuse},
        {"https://example.org", K::formSubmitted, true, D::refuse},
        {"https://example.org", K::other, true, D::refuse},
        {"file:///tmp/index.html", K::typed, true, D::refuse},
        {"qrc:/morlane/markdown/index.html#x", K::other, true, D::refuse},
        {"about:blank", K::other, true, D::refuse},
        {"data:text/html,hi", K::backForward, true, D::refuse},
        // Frames inside the page never navigate, not even to the page itself.
        {kPage, K::typed, false, D::refuse},
        {"https://example.org", K::linkClicked, false, D::refuse},
    };
    const NavigationPolicy policy(kPage);
    for (const auto& c : cases) {
        EXPECT_EQ(policy.decide(c.url, c.kind, c.mainFrame), c.expected)
            << c.url << " kind " << static_cast<int>(c.kind) << " main " << c.mainFrame;
    }
}

TEST(NavigationPolicyTest, SchemeOfFollowsTheUrlSyntax) {
    EXPECT_EQ(NavigationPolicy::schemeOf("HttpS://x"), "https");
    EXPECT_EQ(NavigationPolicy::schemeOf("morlane-oauth://oauth"), "morlane-oauth");
    EXPECT_EQ(NavigationPolicy::schemeOf("a+b.c-d:x"), "a+b.c-d");
    // A scheme has to begin with a letter; digits, plus, dot and hyphen may come later, as in the
    // line above. Without a valid scheme the result is empty.
    EXPECT_EQ(NavigationPolicy::schemeOf("1http://x"), "");
    EXPECT_EQ(NavigationPolicy::schemeOf(":x"), "");
    // The slash comes before the colon, so the text ahead of the colon is no scheme.
    EXPECT_EQ(NavigationPolicy::schemeOf("/path:x"), "");
    EXPECT_EQ(NavigationPolicy::schemeOf("noscheme"), "");
}

// A mail link reaches the mail program with its addresses, subject and body
// only: other fields (an attachment, copies) are the reply's, not the user's.
TEST(NavigationPolicyTest, ExternalMailLinksKeepOnlySubjectAndBody) {
    // Field names are compared after percent decoding and without regard to case, but what is kept
    // stays as it was written. In the row with %61ttach and %62ody, the names read attach and
    // body: the first is dropped, the second stays spelled %62ody. Fragments and empty fields go
    // too, and so does the question mark once no field is left.
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:a@example.org?attach=/etc/shadow", "mailto:a@example.org"},
        {"mailto:a@example.org?subject=Hi%20there&attach=/etc/shadow&body=Line%0A2",
         "mailto:a@example.org?subject=Hi%20there&body=Line%0A2"},
        {"MAILTO:a@example.org?Attachment=x&SUBJECT=s", "MAILTO:a@example.org?SUBJECT=s"},
        {"mailto:a@example.org?%61ttach=/etc/shadow&%62ody=b", "mailto:a@example.org?%62ody=b"},
        {"mailto:a@example.org?cc=b@example.org&bcc=c@example.org&to=d@example.org",
         "mailto:a@example.org"},
        {"mailto:a@example.org,b@example.org?subject=s#attach=x",
         "mailto:a@example.org,b@example.org?subject=s"},
        {"mailto:?body=only&&subject", "mailto:?body=only&subject"},
        {"mailto:a@example.org", "mailto:a@example.org"},
        {"mailto:a@example.org?", "mailto:a@example.org"},
        // Web links are the site's business.
        {"https://example.org/?attach=x#y", "https://example.org/?attach=x#y"},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(NavigationPolicy::externalUrl(url), expected) << url;
    }
}

}  // namespace
}  // namespace morlane
