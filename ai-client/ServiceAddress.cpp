#include "ai-client/ServiceAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

#include "ai-client/CurlUrl.h"
#include "platform/Blanks.h"

namespace morlane {

namespace {

// A part libcurl holds, or none; an empty query or fragment ("…?") is held
// as an empty text, so it still counts as present.
std::optional<std::string> partOf(CURLU* url, CURLUPart which) {
    char* out = nullptr;
    if (curl_url_get(url, which, &out, 0) != CURLUE_OK || out == nullptr) return std::nullopt;
    std::string text(out);
    curl_free(out);
    return text;
}

std::string lowercase(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isASCII(std::string_view text) {
    return std::ranges::all_of(text, [](unsigned char c) { return c < 0x80; });
}

ServiceAddress::Parse refused(ServiceAddress::Problem problem, std::string detail = {}) {
    return {.address = std::nullopt, .problem = problem, .detail = std::move(detail)};
}

bool isHostPart(const std::string& host) {
    // A "%" left after decoding would be read as an escape next time.
    if (host.find('%') != std::string::npos) return false;
    CurlUrl url(curl_url());
    return url && curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK;
}

bool hasUserInfo(CURLU* url) {
    return partOf(url, CURLUPART_USER) || partOf(url, CURLUPART_PASSWORD) ||
           partOf(url, CURLUPART_OPTIONS);
}

bool hasControlCharacter(std::string_view text) {
    return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// `text` is a full address; `bare` when it came as a host with "https://"
// put before it.
ServiceAddress::Parse parseFull(const std::string& text, bool bare) {
    using Problem = ServiceAddress::Problem;
    // libcurl reads "https:///v1" as the host "v1"; a person meant a host and
    // left it out (or gave a path where the host belongs).
    if (const auto hostStart = text.find("://");
        hostStart != std::string::npos && text.substr(hostStart + 3).starts_with('/'))
        return refused(Problem::malformed, "No host part in the URL");
    CurlUrl url(curl_url());
    if (!url) return refused(Problem::malformed, "out of memory");
    const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, text.c_str(),
                                        CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) return refused(Problem::malformed, curl_url_strerror(code));

    ServiceAddress address;
    address.scheme = lowercase(partOf(url.get(), CURLUPART_SCHEME).value_or(""));
    if (address.scheme != "http" && address.scheme != "https") return refused(Problem::scheme);
    if (hasUserInfo(url.get())) return refused(Problem::userInfo);
    if (partOf(url.get(), CURLUPART_QUERY)) return refused(Problem::query);
    if (partOf(url.get(), CURLUPART_FRAGMENT)) return refused(Problem::fragment);
    if (partOf(url.get(), CURLUPART_ZONEID))
        return refused(Problem::malformed, "an IPv6 zone cannot be used");

    address.host = partOf(url.get(), CURLUPART_HOST).value_or("");
    // libcurl decodes escapes in a host ("%30" is "0"); what they decode to
    // must be a host in its own right, or the address would not read back.
    if (address.host.empty() || !isASCII(address.host) || !isHostPart(address.host))
        return refused(Problem::malformed, "Bad hostname");
    if (auto port = partOf(url.get(), CURLUPART_PORT)) address.port = std::stoi(*port);

    std::string path = partOf(url.get(), CURLUPART_PATH).value_or("");
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (bare && !path.empty()) return refused(Problem::path);
    address.basePath = std::move(path);
    return {.address = std::move(address), .problem = Problem::none, .detail = {}};
}

// What the settings keep and the requests use is the address written out
// again, so a text counts only when that reads back as the same address:
// escapes in a host decode to a text libcurl reads otherwise the next time
// ("%33" is the host "3", which reads back as "0.0.0.3").
ServiceAddress::Parse readBack(ServiceAddress::Parse parsed) {
    if (!parsed.address) return parsed;
    const auto again = parseFull(parsed.address->origin() + parsed.address->basePath, false);
    if (!again.address || !(*again.address == *parsed.address))
        return refused(ServiceAddress::Problem::malformed,
                       "The address does not read back as itself");
    return parsed;
}

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isPathCharacter(unsigned char c) {
    static constexpr std::string_view subDelimiters = "!$&'()*+,;=";
    return isUnreserved(c) || subDelimiters.find(static_cast<char>(c)) != std::string_view::npos ||
           c == ':' || c == '@' || c == '/';
}

bool isEscapeAt(std::string_view text, std::size_t i) {
    return text[i] == '%' && i + 2 < text.size() &&
           std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
           std::isxdigit(static_cast<unsigned char>(text[i + 2]));
}

}  // namespace

ServiceAddress::Parse ServiceAddress::parse(std::string_view text) {
    const std::string_view address = trimmed(text);
    if (address.empty()) return refused(Problem::empty);
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos) return parseHost(address);
    const std::string scheme = lowercase(std::string(address.substr(0, schemeEnd)));
    if (scheme != "http" && scheme != "https") return refused(Problem::scheme);
    // libcurl takes the text up to its first NUL and would quietly drop the
    // rest ("api.example\0.evil.test"); no address holds a control character.
    if (hasControlCharacter(address))
        return refused(Problem::malformed, "The address holds a control character");
    return readBack(parseFull(std::string(address), false));
}

ServiceAddress::Parse ServiceAddress::parseHost(std::string_view text) {
    const std::string_view host = trimmed(text);
    if (host.empty()) return refused(Problem::empty);
    // A scheme of its own would turn into a port or a path below; say what
    // it is instead.
    if (host.find("://") != std::string_view::npos) return refused(Problem::scheme);
    if (hasControlCharacter(host))
        return refused(Problem::malformed, "The address holds a control character");
    return readBack(parseFull("https://" + std::string(host), true));
}

std::string ServiceAddress::origin() const {
    std::string out = scheme + "://" + host;
    if (port) out += ":" + std::to_string(*port);
    return out;
}

std::string ServiceAddress::operationPath(std::string_view path) const {
    static constexpr std::string_view versionSegment = "/v1";
    if (basePath.empty() || !path.starts_with(versionSegment)) return std::string(path);
    const std::string_view rest = path.substr(versionSegment.size());
    if (!rest.empty() && rest.front() != '/') return std::string(path);
    return basePath + std::string(rest);
}

std::string ServiceAddress::address(std::string_view path,
                                    const std::vector<URLQueryItem>& queryItems,
                                    bool keepEscapes) const {
    std::string out = origin();
    if (!path.empty() && path.front() != '/') out.push_back('/');
    out += percentEncodedPath(path, keepEscapes);
    for (std::size_t i = 0; i < queryItems.size(); ++i) {
        out.push_back(i == 0 ? '?' : '&');
        out += percentEncodedQueryPart(queryItems[i].name);
        if (queryItems[i].value) {
            out.push_back('=');
            out += percentEncodedQueryPart(*queryItems[i].value);
        }
    }
    return out;
}

std::string percentEncodedQueryPart(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("query too long");
    // The handle argument has been unused since libcurl 7.82.
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) throw std::bad_alloc();
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

std::string percentEncodedPath(std::string_view path, bool keepEscapes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (isPathCharacter(c) || (keepEscapes && isEscapeAt(path, i))) {
            out.push_back(path[i]);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

}  // namespace morlane
