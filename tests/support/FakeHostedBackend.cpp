/*
 * Runs an HTTP server on a local port in its own thread and answers requests as a hosted backend
 * would, with faults that tests script in advance. Each request is recorded first, then offered to
 * the scripted faults, and only if none applies does it reach the routes. Server threads and the
 * test thread share the state under one mutex, so the accessors hand out copies. A stalled request
 * waits on a condition variable until it is released or the server stops, which is why shutting
 * down has to wake the stalls before it joins the thread.
 */
#include "tests/support/FakeHostedBackend.h"

#include <httplib.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/Base64.h"

// The server, its scripted faults and what tests can look at. The routes of
// the auth service, rows and storage are in FakeHostedBackendRoutes.cpp.

namespace morlane::test {

namespace {

std::string lowerCased(std::string text) {
    // Takes unsigned char because tolower is undefined for negative values, which plain char may
    // hold.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

constexpr const char* gatewayPage =
    "<html><head><title>502 Bad Gateway</title></head>"
    "<body><h1>Bad Gateway</h1><p>upstream said: password=hunter2</p></body></html>";

}  // namespace

// Computes the S256 code challenge of PKCE: the SHA-256 digest in URL-safe Base64 without padding.
std::string s256(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    // The 32 digest bytes give 44 characters ending in one '=', so 43 remain once the padding is
    // cut off.
    std::string text =
        base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    while (!text.empty() && text.back() == '=') text.pop_back();
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    return text;
}

// Finds a header only by its lower-case name, because handle() stores the names that way. A
// missing header reads as an empty string.
std::string FakeHostedBackend::Request::header(const std::string& lowerCaseName) const {
    const auto it = headers.find(lowerCaseName);
    return it == headers.end() ? std::string() : it->second;
}

FakeHostedBackend::FakeHostedBackend() : FakeHostedBackend(Options{}) {}

FakeHostedBackend::FakeHostedBackend(Options options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {
    const auto handler = [this](const httplib::Request& in, httplib::Response& out) {
        handle(in, out);
    };
    // Idle connections are let go after a second, so stopping the server
    // never waits long for them.
    server_->set_keep_alive_timeout(1);
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    // Binding happens here, before the thread starts, so the port is known as soon as the
    // constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake backend could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Listening begins on the other thread, so the constructor polls until the server runs and
    // gives up after five seconds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > limit)
            throw std::runtime_error("fake backend did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeHostedBackend::~FakeHostedBackend() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stallChanged_.notify_all();
    shutDown();
}

std::string FakeHostedBackend::address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// May be called by a test and again by the destructor: the second call finds the thread already
// joined.
void FakeHostedBackend::shutDown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // A stalled handler would otherwise keep its server thread busy for up to a minute and hold up
    // the join.
    stallChanged_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void FakeHostedBackend::handle(const httplib::Request& in, httplib::Response& out) {
    Request request;
    request.method = in.method;
    request.path = in.path;
    request.target = in.target;
    request.body = in.body;
    for (const auto& [k, v] : in.params) request.params.emplace(k, v);
    for (const auto& [k, v] : in.headers) request.headers.emplace(lowerCased(k), v);
    {
        // Recorded before any fault applies, so requests that were answered with a fault count
        // too.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    if (applyFault(request, out)) return;
    // Held for the whole route, so routes run one at a time and must not take the mutex
    // themselves.
    std::lock_guard lock(mutex_);
    auto [status, json] = route(in, request, out);
    if (status == 0) return;  // the route wrote the answer itself
    out.status = status;
    if (!json.is_null()) out.set_content(json.dump(), "application/json");
}

// Answers with the first scripted fault that fits and has uses left, and returns false when the
// routes should answer. With html502 scripted twice for a prefix, the first two matching requests
// get the page and the third goes through.
bool FakeHostedBackend::applyFault(const Request& request, httplib::Response& out) {
    std::unique_lock lock(mutex_);
    // The prefix is compared with the full target, so it may reach into the query string.
    const auto it = std::ranges::find_if(faults_, [&](const ScriptedFault& f) {
        return f.remaining > 0 && f.method == request.method &&
               request.target.starts_with(f.prefix);
    });
    if (it == faults_.end()) return false;
    // Used up before the switch, so that a released stall does not find itself again when it looks
    // for the next fault.
    --it->remaining;
    switch (it->fault) {
        case Fault::html502:
            out.status = 502;
            out.set_content(gatewayPage, "text/html");
            return true;
        case Fault::unauthorized:
            out.status = 401;
            out.set_content(R"({"error":"unauthorized","error_description":"JWT expired"})",
                            "application/json");
            return true;
        // Has status 200 but a body cut off in mid-string, so only parsing reveals the failure.
        case Fault::malformedJson:
            out.status = 200;
            out.set_content(R"({"access_token": "at-cut-sh)", "application/json");
            return true;
        case Fault::forbidden:
            out.status = 403;
            out.set_content(
                R"({"code":"42501","message":"new row violates row-level security policy"})",
                "application/json");
            return true;
        case Fault::stall:
            // Bounded, so a test that forgets to release still ends.
            stallChanged_.wait_for(lock, std::chrono::seconds(60),
                                   [&] { return stallsReleased_ || stopping_; });
            // The wait gives up the lock, and a failNext() in the meantime may invalidate the
            // iterator, so it is not used from here on.
            if (stallsReleased_) {
                // Answered late: as usual, or with the fault scripted next.
                lock.unlock();
                // The lock had to go first because this call takes it again.
                return applyFault(request, out);
            }
            // Reached when the server is stopping or the minute has run out.
            out.status = 503;
            out.set_content(R"({"message":"Shutting down"})", "application/json");
            return true;
    }
    return false;
}

bool FakeHostedBackend::hasValidKey(const Request& request) const {
    return request.header("x-api-key") == options_.publicKey;
}

void FakeHostedBackend::failNext(const std::string& method, const std::string& prefix, Fault fault,
                                 int times) {
    std::lock_guard lock(mutex_);
    faults_.push_back({method, prefix, fault, times});
}

// Nothing here resets the flag, so stalls that come up later do not wait either.
void FakeHostedBackend::releaseStalls() {
    {
        std::lock_guard lock(mutex_);
        stallsReleased_ = true;
    }
    stallChanged_.notify_all();
}

std::vector<FakeHostedBackend::Request> FakeHostedBackend::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Counts requests by method and path, optionally narrowed by grant type. For
// "/token?grant_type=password" the path is "/token" and only requests whose grant_type is
// "password" count; without a question mark all requests to the path do.
std::size_t FakeHostedBackend::count(const std::string& method, const std::string& path) const {
    const auto question = path.find('?');
    const std::string bare = path.substr(0, question);
    // Takes whatever follows the first '=' after the question mark; the parameter's name is not
    // looked at.
    const std::string grant =
        question == std::string::npos ? "" : path.substr(path.find('=', question) + 1);
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count_if(requests_, [&](const Request& r) {
        if (r.method != method || r.path != bare) return false;
        if (grant.empty()) return true;
        const auto it = r.params.find("grant_type");
        return it != r.params.end() && it->second == grant;
    }));
}

std::vector<FakeHostedBackend::Authorization> FakeHostedBackend::authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
}

std::size_t FakeHostedBackend::codeExchanges() const {
    std::lock_guard lock(mutex_);
    return codeExchanges_;
}

std::size_t FakeHostedBackend::requestsWithoutKey() const {
    std::lock_guard lock(mutex_);
    return requestsWithoutKey_;
}

// Only the configured table holds rows; other names give an empty list.
std::vector<nlohmann::ordered_json> FakeHostedBackend::rows(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return name == table ? rows_ : std::vector<nlohmann::ordered_json>{};
}

void FakeHostedBackend::addRow(nlohmann::ordered_json row) {
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(row));
}

std::optional<FakeHostedBackend::StoredObject> FakeHostedBackend::object(
    const std::string& name, const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (name != bucket) return std::nullopt;
    const auto it = objects_.find(path);
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

void FakeHostedBackend::setAccessTokenLifetime(std::int64_t seconds) {
    std::lock_guard lock(mutex_);
    options_.accessTokenLifetime = seconds;
}

// Marks just the tokens handed out so far, so a later one works again.
void FakeHostedBackend::expireAccessTokens() {
    std::lock_guard lock(mutex_);
    for (auto& [token, access] : accessTokens_) access.expired = true;
}

// Revokes by family, so access tokens and refresh tokens of the same family stop being live
// together.
void FakeHostedBackend::revokeAllSessions() {
    std::lock_guard lock(mutex_);
    for (const auto& [token, refresh] : refreshTokens_) revokedFamilies_.insert(refresh.family);
}

// A refresh token is live only if it is known, has not been used and its family is not revoked.
bool FakeHostedBackend::isLiveRefreshToken(const std::string& token) const {
    std::lock_guard lock(mutex_);
    const auto it = refreshTokens_.find(token);
    return it != refreshTokens_.end() && !it->second.used &&
           !revokedFamilies_.contains(it->second.family);
}

bool FakeHostedBackend::isLiveAccessToken(const std::string& token) const {
    std::lock_guard lock(mutex_);
    const auto it = accessTokens_.find(token);
    return it != accessTokens_.end() && !it->second.expired &&
           !revokedFamilies_.contains(it->second.family);
}

// Plays the browser's part in a sign-in: follows exactly two redirects and returns the second
// target without opening it, so that address may lie outside the backend.
std::string FakeHostedBackend::followSignIn(const std::string& authorizeAddress) const {
    // A browser sends no key: the sign-in pages are public.
    httplib::Client browser("127.0.0.1", port_);
    std::string next = authorizeAddress;
    for (int hop = 0; hop < 2; ++hop) {
        const std::string base = address();
        // Checked before each request, since the client only talks to this server and needs the
        // address cut down to its path and query.
        if (!next.starts_with(base)) throw std::runtime_error("sign-in left the backend: " + next);
        const auto answer = browser.Get(next.substr(base.size()));
        // An empty answer means that the connection itself failed, so it is tested before the
        // status is read.
        if (!answer || answer->status != 302)
            throw std::runtime_error("sign-in step did not redirect: " + next);
        next = answer->get_header_value("Location");
    }
    return next;
}

}  // namespace morlane::test
