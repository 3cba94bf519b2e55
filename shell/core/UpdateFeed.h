#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Defaults.h"

namespace morlane {

class URLSessionProtocol;

// The update check. Releases normally come with the distribution's package,
// so without a feed address nothing is fetched. With one, the feed is a JSON
// object {"version": "1.2.3", "url": "https://…"}; a newer version than the
// running one is offered as a link. Nothing is downloaded or run.
struct UpdateFeed {
    static DefaultsKey<std::string> feedURLKey() { return defaultsKey("updateFeedURL", ""); }

    struct Newer {
        std::string version;
        std::string url;
        bool operator==(const Newer&) const = default;
    };
    struct UpToDate {
        bool operator==(const UpToDate&) const = default;
    };
    // The feed could not be used; the text says why, for the user.
    struct Failed {
        std::string reason;
        bool operator==(const Failed&) const = default;
    };
    // No feed is set: updates come with the package.
    struct ComesWithPackage {
        bool operator==(const ComesWithPackage&) const = default;
    };
    using Result = std::variant<Newer, UpToDate, Failed, ComesWithPackage>;
    using Completion = std::function<void(Result)>;

    // Fetches the feed at `feedURL` (empty: none set) through `transport`
    // and compares it with `runningVersion`. `completion` runs once, on the
    // transport's thread, or at once when there is nothing to fetch.
    static void check(URLSessionProtocol& transport, const std::string& feedURL,
                      std::string runningVersion, Completion completion);

    // Whether `address` may be fetched: https, or http to this computer.
    static bool isFetchable(std::string_view address);

    // The answer of the feed, compared with `runningVersion`.
    static Result evaluate(std::string_view body, std::string_view runningVersion);

    // -1, 0 or 1 as `a` is older than, the same as or newer than `b`;
    // versions are dot-separated numbers, missing parts count as 0
    // ("1.2" == "1.2.0"). Throws std::invalid_argument for anything else.
    static int compareVersions(std::string_view a, std::string_view b);
};

}  // namespace morlane
