/*
 * Fetches a small JSON feed and reports whether it names a newer version than the running one.
 * check settles what needs no request, then hands the answer's body to evaluate, which validates
 * the fields and compares versions. Each outcome reaches the caller through the completion,
 * failures included, as one of the Result types.
 */
#include "shell/core/UpdateFeed.h"

#include "ai-client/LocalAddress.h"
#include "ai-client/URLSessionProtocol.h"
#include "foundation/LocalizedText.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace morlane {

namespace {

// Splits "1.10.2" into 1, 10 and 2. Each turn needs a number first, so an empty text, "1." and
// "v1" throw, as do a part too large for the type and "1.2-beta", where something other than a dot
// follows a number.
std::vector<unsigned long> versionParts(std::string_view text) {
    std::vector<unsigned long> parts;
    while (true) {
        unsigned long part = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), part);
        if (error != std::errc() || end == text.data())
            throw std::invalid_argument("not a version");
        parts.push_back(part);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (text.empty()) return parts;
        if (text.front() != '.') throw std::invalid_argument("not a version");
        text.remove_prefix(1);
    }
}

bool isLink(std::string_view url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

// An exception can only be read by throwing it again. A null pointer, or one holding something
// other than a std::exception, gives "no answer".
std::string describe(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
    }
    return "no answer";
}

}  // namespace

bool UpdateFeed::isFetchable(std::string_view address) {
    return isHttpsOrLoopbackHttp(address);
}

int UpdateFeed::compareVersions(std::string_view a, std::string_view b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    // The shorter version is filled up with zeros, so "1.2" equals "1.2.0". Parts compare as
    // numbers: "1.10" is above "1.9".
    const auto size = std::max(left.size(), right.size());
    left.resize(size);
    right.resize(size);
    return left < right ? -1 : (left == right ? 0 : 1);
}

UpdateFeed::Result UpdateFeed::evaluate(std::string_view body, std::string_view runningVersion) {
    // With exceptions turned off, malformed text gives a discarded value, which is_object rejects
    // like any other wrong shape.
    const auto feed = nlohmann::json::parse(body, nullptr, false);
    if (!feed.is_object() || !feed.contains("version") || !feed["version"].is_string() ||
        !feed.contains("url") || !feed["url"].is_string())
        return Failed{LocalizedText::updateFeedUnreadable};
    const auto version = feed["version"].get<std::string>();
    const auto url = feed["url"].get<std::string>();
    if (!isLink(url)) return Failed{LocalizedText::updateFeedUnreadable};
    try {
        // An equal or older feed version counts as up to date. A running version that doesn't
        // parse ends in the catch too, as an unreadable feed.
        if (compareVersions(version, runningVersion) > 0) return Newer{version, url};
        return UpToDate{};
    } catch (const std::invalid_argument&) {
        return Failed{LocalizedText::updateFeedUnreadable};
    }
}

void UpdateFeed::check(URLSessionProtocol& transport, const std::string& feedURL,
                       std::string runningVersion, Completion completion) {
    // In this case and the next the completion runs before check returns, so callers must be ready
    // for that.
    if (feedURL.empty()) return completion(ComesWithPackage{});
    if (!isFetchable(feedURL)) return completion(Failed{LocalizedText::updateFeedNotFetchable});
    URLRequest request{.url = feedURL};
    request.timeoutInterval = 30;
    transport
        .dataTask(std::move(request),
                  [version = std::move(runningVersion), completion = std::move(completion)](
                      std::optional<Bytes> body, std::optional<HTTPResponse> response,
                      std::exception_ptr error) {
                      // A missing response or body without an error also ends here, with a null
                      // pointer that describe accepts.
                      if (error || !response || !body) {
                          return completion(Failed{describe(error)});
                      }
                      if (!response->isSuccessStatus())
                          return completion(Failed{"HTTP " + std::to_string(response->statusCode)});
                      const std::string_view text(reinterpret_cast<const char*>(body->data()),
                                                  body->size());
                      completion(evaluate(text, version));
                  })
        ->resume();
}

}  // namespace morlane
