#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace morlane::test {

// A hosted backend on 127.0.0.1 (port chosen by the system) that checks what
// a real one would: the public key on every API request, confirmed accounts,
// proof-key code exchanges, rotating refresh tokens whose reuse revokes their
// family, expiring access tokens, a rows table and a public bucket. Faults
// can be scripted per route. Never shared between tests.
class FakeHostedBackend {
public:
    struct Options {
        std::string publicKey = "fake-public.key-for.tests";
        std::int64_t accessTokenLifetime = 3600;  // seconds, as "expires_in"
        bool confirmationRequired = true;         // sign-ups start unconfirmed
    };

    enum class Fault {
        html502,        // a gateway's HTML page
        unauthorized,   // 401 with a JSON error
        malformedJson,  // 200 whose body is cut-off JSON
        stall,          // the usual answer (or the next fault), only after releaseStalls()
        forbidden,      // 403 with a JSON message, as a row-level security policy refuses
    };

    struct Request {
        std::string method;
        std::string path;    // decoded, without the query
        std::string target;  // path and query as sent
        std::multimap<std::string, std::string> params;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        std::string header(const std::string& lowerCaseName) const;
    };

    struct Authorization {
        std::string provider;
        std::string redirect;
        std::string challenge;
        std::string method;
    };

    struct StoredObject {
        std::string data;
        std::string contentType;
        std::string cacheControl;
        std::string partName;
        std::string fileName;
    };

    FakeHostedBackend();
    explicit FakeHostedBackend(Options options);
    ~FakeHostedBackend();
    FakeHostedBackend(const FakeHostedBackend&) = delete;
    FakeHostedBackend& operator=(const FakeHostedBackend&) = delete;

    // "http://127.0.0.1:<port>"
    std::string address() const;
    const std::string& publicKey() const { return options_.publicKey; }

    // Stops answering: from now on connections are refused, as with a
    // backend that is down or a machine that is offline.
    void shutDown();

    // The "expires_in" of sessions issued from now on.
    void setAccessTokenLifetime(std::int64_t seconds);

    // Accounts by e-mail; returns the account's id.
    std::string addAccount(const std::string& email, const std::string& password,
                           bool confirmed = true);
    void confirm(const std::string& email);
    // Who the provider step signs in: an e-mail, or none for an account
    // without one.
    void setProviderAccount(std::optional<std::string> email);
    // The provider step refuses, sending this error and description back.
    void setProviderError(std::string error, std::string description);

    // Follows a provider sign-in address as a browser would: the backend's
    // redirect to the provider, the provider's redirect back carrying a
    // one-time code. Returns the last address (the app's callback). Throws
    // when a step does not redirect.
    std::string followSignIn(const std::string& authorizeAddress) const;

    // Every access token issued so far answers 401 from now on.
    void expireAccessTokens();
    // Ends every session (as a sign-out elsewhere or an admin would).
    void revokeAllSessions();
    bool isLiveRefreshToken(const std::string& token) const;
    bool isLiveAccessToken(const std::string& token) const;

    // The next `times` requests whose method matches and whose path and
    // query start with `prefix` get the fault instead of their answer.
    void failNext(const std::string& method, const std::string& prefix, Fault fault, int times = 1);
    void releaseStalls();

    std::vector<Request> requests() const;
    // Requests with this method and path (query ignored; a "?grant_type=…"
    // in `path` must match the request's grant type too).
    std::size_t count(const std::string& method, const std::string& path) const;
    std::vector<Authorization> authorizations() const;
    std::size_t codeExchanges() const;
    // API requests that came without the public key (answered 401).
    std::size_t requestsWithoutKey() const;

    std::vector<nlohmann::ordered_json> rows(const std::string& table) const;
    // A row as another installation (or anyone with the key) may have
    // written it; appended after the rows already there.
    void addRow(nlohmann::ordered_json row);
    std::optional<StoredObject> object(const std::string& bucket, const std::string& path) const;

    // The table and bucket the fake holds ("public" schema).
    static constexpr const char* table = "MorlaneIcon";
    static constexpr const char* bucket = "MorlaneIcon";

private:
    struct Account {
        std::string id;
        std::optional<std::string> email;
        std::string password;
        bool confirmed = false;
        std::string createdAt;
    };
    struct AccessToken {
        std::string userId;
        std::string family;
        bool expired = false;
    };
    struct RefreshToken {
        std::string userId;
        std::string family;
        bool used = false;
    };
    struct Code {
        std::string challenge;
        std::string redirect;
        std::string userId;
        bool used = false;
    };
    struct ScriptedFault {
        std::string method;
        std::string prefix;
        Fault fault;
        int remaining;
    };
    using Reply = std::pair<int, nlohmann::ordered_json>;

    void handle(const httplib::Request& in, httplib::Response& out);
    bool applyFault(const Request& request, httplib::Response& out);
    bool hasValidKey(const Request& request) const;

    // Called with the state locked.
    Reply route(const httplib::Request& in, const Request& request, httplib::Response& out);
    Reply signUp(const nlohmann::ordered_json& body);
    Reply token(const std::string& grant, const nlohmann::ordered_json& body);
    Reply passwordGrant(const nlohmann::ordered_json& body);
    Reply refreshGrant(const nlohmann::ordered_json& body);
    Reply codeGrant(const nlohmann::ordered_json& body);
    Reply logout(const Request& request, const nlohmann::ordered_json& body);
    Reply authorize(const Request& request, httplib::Response& out);
    Reply providerStep(const Request& request, httplib::Response& out);
    Reply insertRow(const Request& request);
    Reply selectRows(const Request& request);
    Reply storeObject(const httplib::Request& in, const Request& request, const std::string& path);
    Reply servePublicObject(const std::string& path, httplib::Response& out);
    // Who a request acts for: nothing for an anonymous one, an error reply
    // for a bearer token that is not (or no longer) valid.
    std::optional<Reply> refusedBearer(const Request& request) const;

    nlohmann::ordered_json issueSession(const std::string& userId, const std::string& family);
    nlohmann::ordered_json userJson(const Account& account) const;
    Account* accountByEmail(const std::string& email);
    const Account* accountById(const std::string& id) const;
    void revokeFamily(const std::string& family);

    Options options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stallChanged_;
    bool stallsReleased_ = false;
    bool stopping_ = false;

    std::vector<Request> requests_;
    std::vector<ScriptedFault> faults_;
    std::size_t requestsWithoutKey_ = 0;
    std::size_t codeExchanges_ = 0;
    std::vector<Account> accounts_;
    std::map<std::string, AccessToken> accessTokens_;
    std::map<std::string, RefreshToken> refreshTokens_;
    std::set<std::string> revokedFamilies_;
    std::vector<Authorization> authorizations_;
    std::map<std::string, Authorization> tickets_;
    std::map<std::string, Code> codes_;
    std::optional<std::string> providerEmail_ = "octo@example.org";
    std::optional<std::pair<std::string, std::string>> providerError_;
    // Columns keep the order they came in, as a table's do.
    std::vector<nlohmann::ordered_json> rows_;
    std::map<std::string, StoredObject> objects_;
    int nextCreated_ = 0;
};

// The S256 proof-key challenge of a verifier, computed independently of the
// app's own code.
std::string s256(const std::string& verifier);

}  // namespace morlane::test
