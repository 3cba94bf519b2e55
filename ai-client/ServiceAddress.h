#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai-client/URLQueryItem.h"

namespace morlane {

struct ServiceAddressParse;

// Where an AI service answers, as a user or a setting gives it: either a bare
// host with an optional port ("api.example", "127.0.0.1:8080", "[::1]:8443"),
// reached over https, or an http or https address that may carry a port and
// a path ("http://127.0.0.1:8080/v1"). libcurl's URL parser checks every
// part, so what it accepts here it can also connect to.
struct ServiceAddress {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // an IPv6 literal keeps its brackets
    std::optional<int> port;
    // The address's own path, percent-encoded, without trailing "/"; empty
    // when it has none (or only "/").
    std::string basePath;

    // Why a text is no address; `none` only for a parse that succeeded.
    enum class Problem { none, empty, scheme, userInfo, query, fragment, path, malformed };

    using Parse = ServiceAddressParse;

    // Either form. White space around the text is ignored. A text is read as
    // a full address only when it names its scheme ("…://"): a host that
    // merely starts with "http" is a host. A scheme other than http or https,
    // user information, a query or a fragment is refused, and so is a bare
    // host with a path, a non-ASCII host, or an IPv6 zone. A text with a
    // control character in it, or one that written out (origin() and
    // basePath) would read back as another address, is malformed.
    static Parse parse(std::string_view text);
    // The bare form only (no scheme, no path).
    static Parse parseHost(std::string_view text);

    // scheme "://" host [":" port], without a path.
    std::string origin() const;

    // An operation's path ("/v1/chat/completions") under this address: a base
    // path takes the place of the leading "/v1" segment; without one the
    // path is kept. The result is not yet encoded.
    std::string operationPath(std::string_view path) const;

    // origin + path + query. Characters the path cannot hold are
    // percent-encoded; escapes already in it are kept when `keepEscapes`
    // (ids arrive encoded). Query names and values are encoded whole, so a
    // value never splits into further items; an empty list adds no "?".
    std::string address(std::string_view path, const std::vector<URLQueryItem>& queryItems,
                        bool keepEscapes = true) const;

    bool operator==(const ServiceAddress&) const = default;
};

// What `ServiceAddress::parse` made of a text.
struct ServiceAddressParse {
    std::optional<ServiceAddress> address;
    ServiceAddress::Problem problem = ServiceAddress::Problem::none;
    // libcurl's words for a malformed address, else empty.
    std::string detail;
};

// Every byte but the unreserved characters percent-encoded (libcurl's escape).
std::string percentEncodedQueryPart(std::string_view text);

// A path's characters outside the unreserved ones, sub-delimiters, ":", "@"
// and "/" percent-encoded; with `keepEscapes` valid "%XX" escapes stay as
// they are. libcurl's own path encoding also encodes ":" and "@", which
// operation paths ("ft:model") keep, so this one stays ours.
std::string percentEncodedPath(std::string_view path, bool keepEscapes);

}  // namespace morlane
