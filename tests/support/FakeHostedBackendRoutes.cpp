/*
 * Turns each request into a status and JSON body by reading and changing in-memory accounts,
 * tokens, codes, rows and objects. route() picks the handler; a returned status of 0 means the
 * handler has already filled in the HTTP response itself. A provider sign-in runs authorize(),
 * providerStep(), then codeGrant(), linked first by a ticket and then by a code. Password, refresh
 * and code grants all end in issueSession(), whose tokens carry a family name. Revocation acts on
 * that family, and both refreshGrant() and refusedBearer() consult it. The functions at the end
 * set up the state and take the lock themselves.
 */
#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "platform/Uuid.h"
#include "tests/support/FakeHostedBackend.h"

// What the fake backend answers: the auth service, the rows table and the
// bucket. Every function here runs with the state locked.

namespace morlane::test {

namespace {

// Keys keep their order, as a real backend's columns do.
using json = nlohmann::ordered_json;

json error(const std::string& code, const std::string& description) {
    return {{"error", code}, {"error_description", description}};
}

std::string newId() {
    std::string id = makeUuidString();
    std::ranges::transform(id, id.begin(), [](unsigned char c) { return std::tolower(c); });
    return id;
}

// Percent-encodes every byte outside the unreserved set, so a space (0x20) becomes "%20". The
// unsigned type matters: a negative char would give a negative index into hex for non-ASCII text.
std::string queryValue(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return out;
}

// A missing parameter and an empty one look the same to callers, which then refuse both or find no
// match.
std::string param(const FakeHostedBackend::Request& request, const std::string& name) {
    const auto it = request.params.find(name);
    return it == request.params.end() ? std::string() : it->second;
}

// Gives an empty string for a missing key, a non-string value or a body that is not an object, so
// handlers can read fields from the null body route() passes when no JSON was sent.
std::string text(const json& body, const char* key) {
    const auto it = body.is_object() ? body.find(key) : body.end();
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A SHA-256 digest is 32 bytes, or 256 bits; at 6 bits per base64url character that takes 43
// characters once the padding is dropped.
bool isChallenge(const std::string& text) {
    return text.size() == 43 && std::ranges::all_of(text, [](unsigned char c) {
               return std::isalnum(c) || c == '-' || c == '_';
           });
}

void redirect(httplib::Response& out, const std::string& location) {
    out.status = 302;
    out.set_header("Location", location);
}

}  // namespace

FakeHostedBackend::Reply FakeHostedBackend::route(const httplib::Request& in,
                                                  const Request& request, httplib::Response& out) {
    const std::string& path = request.path;
    const bool get = request.method == "GET";
    // Pages the browser opens and public objects need no key.
    if (get && path == "/auth/v1/authorize") return authorize(request, out);
    if (get && path == "/provider/consent") return providerStep(request, out);
    const std::string publicPrefix = "/storage/v1/object/public/";
    // Has to come before the key check, since these reads carry no key. Only GET is caught: a POST
    // to the same prefix goes on to storeObject(), which sees "public" as the bucket name and
    // answers 404.
    if (get && path.starts_with(publicPrefix))
        return servePublicObject(path.substr(publicPrefix.size()), out);

    if (!hasValidKey(request)) {
        ++requestsWithoutKey_;
        return {401, error("unauthorized", "No API key found in request")};
    }
    // Stays null unless the request declares JSON, so multipart uploads pass through unparsed. The
    // false argument makes parse() return a discarded value instead of throwing.
    json body;
    if (request.header("content-type").starts_with("application/json")) {
        body = json::parse(request.body, nullptr, false);
        if (body.is_discarded()) return {400, error("bad_json", "The body is not JSON")};
    }
    if (!get && path == "/auth/v1/signup") return signUp(body);
    if (!get && path == "/auth/v1/token") return token(param(request, "grant_type"), body);
    if (!get && path == "/auth/v1/logout") return logout(request, body);
    // The exact match must precede the general "/rest/v1/" test below, which answers 404 for every
    // other table.
    if (path == std::string("/rest/v1/public/") + table)
        return get ? selectRows(request) : insertRow(request);
    if (path.starts_with("/rest/v1/")) return {404, {{"message", "The table does not exist"}}};
    const std::string objectPrefix = "/storage/v1/object/";
    if (!get && path.starts_with(objectPrefix))
        return storeObject(in, request, path.substr(objectPrefix.size()));
    return {404, {{"message", "Not found"}}};
}

// ---- auth ------------------------------------------------------------------

FakeHostedBackend::Reply FakeHostedBackend::signUp(const json& body) {
    const std::string email = text(body, "email");
    const std::string password = text(body, "password");
    if (email.empty() || password.empty())
        return {400, error("validation_failed", "An e-mail address and a password are required")};
    if (accountByEmail(email))
        return {400, error("user_already_exists", "User already registered")};
    // The counter is shared by all the ways to create an account. Modulo 10 keeps the seconds to
    // one digit: a counter of 12 gives "08:00:02Z", so times repeat after ten accounts.
    Account account{newId(), email, password, !options_.confirmationRequired,
                    "2024-03-01T08:00:0" + std::to_string(nextCreated_++ % 10) + "Z"};
    accounts_.push_back(account);
    // Only the user is returned, without tokens; a session takes a separate password grant, which
    // also enforces confirmation.
    return {200, userJson(account)};
}

FakeHostedBackend::Reply FakeHostedBackend::token(const std::string& grant, const json& body) {
    if (grant == "password") return passwordGrant(body);
    if (grant == "refresh_token") return refreshGrant(body);
    if (grant == "authorization_code") return codeGrant(body);
    return {400, error("unsupported_grant_type", "Unsupported grant type")};
}

FakeHostedBackend::Reply FakeHostedBackend::passwordGrant(const json& body) {
    const Account* account = accountByEmail(text(body, "email"));
    // Accounts made by the provider step have an empty password. Without the empty() test, a
    // request that leaves the password out would match them.
    if (!account || account->password.empty() || account->password != text(body, "password"))
        return {400, error("invalid_grant", "Invalid login credentials")};
    // Checked after the password, so only a caller with the right password learns that the account
    // is unconfirmed.
    if (!account->confirmed) return {400, error("email_not_confirmed", "Email not confirmed")};
    return {200, issueSession(account->id, newId())};
}

FakeHostedBackend::Reply FakeHostedBackend::refreshGrant(const json& body) {
    const auto it = refreshTokens_.find(text(body, "refresh_token"));
    if (it == refreshTokens_.end())
        return {400, error("invalid_grant", "Invalid Refresh Token: Not Found")};
    RefreshToken& refresh = it->second;
    // Tested before the used flag. If R1 is exchanged for R2 and R1 is then sent again, that
    // replay answers "Already Used" and revokes the family; from then on both R1 and R2 answer
    // "Revoked".
    if (revokedFamilies_.contains(refresh.family))
        return {400, error("invalid_grant", "Invalid Refresh Token: Revoked")};
    if (refresh.used) {
        // A rotated token came back: someone else may hold the family.
        revokeFamily(refresh.family);
        return {400, error("invalid_grant", "Invalid Refresh Token: Already Used")};
    }
    refresh.used = true;
    // The new pair stays in the old family, so a later replay of any earlier token also ends this
    // session. The reference remains valid while issueSession() inserts, because std::map does not
    // move its elements.
    return {200, issueSession(refresh.userId, refresh.family)};
}

FakeHostedBackend::Reply FakeHostedBackend::codeGrant(const json& body) {
    // Counts every attempt, including those refused below.
    ++codeExchanges_;
    const auto it = codes_.find(text(body, "code"));
    if (it == codes_.end() || it->second.used)
        return {400, error("invalid_grant", "Invalid or used code")};
    Code& code = it->second;
    // Spent before the verifier and redirect are checked, so a failed exchange uses up the code
    // and the sign-in must start again.
    code.used = true;
    if (s256(text(body, "code_verifier")) != code.challenge)
        return {400, error("invalid_grant", "Code verifier does not match")};
    if (text(body, "redirect_uri") != code.redirect)
        return {400, error("invalid_grant", "Redirect address does not match")};
    return {200, issueSession(code.userId, newId())};
}

FakeHostedBackend::Reply FakeHostedBackend::logout(const Request& request, const json& body) {
    std::string family;
    const std::string bearer = request.header("authorization");
    const auto access = accessTokens_.find(bearer.starts_with("Bearer ") ? bearer.substr(7) : "");
    if (access != accessTokens_.end() && !access->second.expired) {
        family = access->second.family;
    } else if (const auto refresh = refreshTokens_.find(text(body, "refresh_token"));
               refresh != refreshTokens_.end() && !refresh->second.used) {
        family = refresh->second.family;
    }
    // A second sign-out of the same session lands here, since its family is already revoked.
    if (family.empty() || revokedFamilies_.contains(family))
        return {401, error("unauthorized", "Invalid session")};
    revokeFamily(family);
    return {204, nullptr};
}

FakeHostedBackend::Reply FakeHostedBackend::authorize(const Request& request,
                                                      httplib::Response& out) {
    Authorization authorization{param(request, "provider"), param(request, "redirect_uri"),
                                param(request, "code_challenge"),
                                param(request, "code_challenge_method")};
    // Recorded before validation, so authorizations() also lists the refused attempts.
    authorizations_.push_back(authorization);
    const std::set<std::string> providers = {"google", "github", "twitter"};
    if (!providers.contains(authorization.provider))
        return {400, error("validation_failed", "Unsupported provider")};
    if (authorization.method != "S256" || !isChallenge(authorization.challenge))
        return {400, error("validation_failed", "A proof key challenge (S256) is required")};
    if (!authorization.redirect.starts_with("morlane-oauth://oauth"))
        return {400, error("validation_failed", "Redirect address not allowed")};
    const std::string ticket = newId();
    tickets_[ticket] = authorization;
    redirect(out, address() + "/provider/consent?ticket=" + ticket);
    return {0, nullptr};
}

FakeHostedBackend::Reply FakeHostedBackend::providerStep(const Request& request,
                                                         httplib::Response& out) {
    const auto it = tickets_.find(param(request, "ticket"));
    if (it == tickets_.end()) return {400, error("invalid_request", "Unknown sign-in")};
    // Copied because erase() invalidates the iterator. Erasing makes the ticket single-use, even
    // when the provider goes on to report an error.
    const Authorization authorization = it->second;
    tickets_.erase(it);
    const std::string& back = authorization.redirect;
    const char separator = back.find('?') == std::string::npos ? '?' : '&';
    if (providerError_) {
        redirect(out, back + separator + "error=" + queryValue(providerError_->first) +
                          "&error_description=" + queryValue(providerError_->second));
        return {0, nullptr};
    }
    std::string userId;
    // A known e-mail signs in to its existing account. With no provider e-mail nothing can match,
    // so each such sign-in creates another account.
    if (Account* known = providerEmail_ ? accountByEmail(*providerEmail_) : nullptr) {
        userId = known->id;
    } else {
        Account account{newId(), providerEmail_, "", true,
                        "2024-03-02T09:30:0" + std::to_string(nextCreated_++ % 10) + "Z"};
        accounts_.push_back(account);
        userId = account.id;
    }
    const std::string code = "c-" + newId();
    // Keeps the challenge and the full redirect for codeGrant() to compare; the used flag starts
    // out false.
    codes_[code] = {authorization.challenge, back, userId};
    redirect(out, back + separator + "code=" + queryValue(code));
    return {0, nullptr};
}

// ---- rows and storage ------------------------------------------------------

std::optional<FakeHostedBackend::Reply> FakeHostedBackend::refusedBearer(
    const Request& request) const {
    const std::string bearer = request.header("authorization");
    // No header means an anonymous request, which is let through just as a valid token is. A
    // header with another scheme, or an expired or revoked token, gets the 401.
    if (bearer.empty()) return std::nullopt;
    const auto it = accessTokens_.find(bearer.starts_with("Bearer ") ? bearer.substr(7) : "");
    if (it != accessTokens_.end() && !it->second.expired &&
        !revokedFamilies_.contains(it->second.family))
        return std::nullopt;
    return Reply{401, error("unauthorized", "JWT expired")};
}

FakeHostedBackend::Reply FakeHostedBackend::insertRow(const Request& request) {
    if (auto refused = refusedBearer(request)) return *refused;
    const json row = json::parse(request.body, nullptr, false);
    // A failed parse gives a discarded value, which is not an object, so broken JSON is refused
    // here as well.
    if (!request.header("content-type").starts_with("application/json") || !row.is_object())
        return {400, {{"message", "The row is not a JSON object"}}};
    rows_.push_back(row);
    // Searched as a substring because the header can list several preferences.
    if (request.header("prefer").find("return=representation") == std::string::npos)
        return {201, nullptr};
    return {201, json::array({row})};
}

FakeHostedBackend::Reply FakeHostedBackend::selectRows(const Request& request) {
    if (auto refused = refusedBearer(request)) return *refused;
    if (param(request, "select") != "*") return {400, {{"message", "Columns not understood"}}};
    // With no rows stored this is an empty array, not null.
    return {200, json(rows_)};
}

FakeHostedBackend::Reply FakeHostedBackend::storeObject(const httplib::Request& in,
                                                        const Request& request,
                                                        const std::string& path) {
    if (auto refused = refusedBearer(request)) return *refused;
    // Only the first slash separates the bucket: "MorlaneIcon/a/b.png" is stored under the name
    // "a/b.png".
    const auto slash = path.find('/');
    if (slash == std::string::npos || path.substr(0, slash) != bucket)
        return {404, {{"error", "not_found"}, {"message", "Bucket not found"}}};
    const std::string name = path.substr(slash + 1);
    std::vector<httplib::MultipartFormData> files;
    for (const auto& [key, part] : in.files)
        if (!part.filename.empty()) files.push_back(part);
    if (files.size() != 1) return {400, {{"message", "Exactly one file is expected"}}};
    // An existing object is never overwritten; the second upload of a name gets 409.
    if (objects_.contains(name))
        return {409, {{"error", "Duplicate"}, {"message", "The resource already exists"}}};
    const auto cache = in.files.find("cacheControl");
    objects_[name] = {files[0].content, files[0].content_type,
                      cache == in.files.end() ? "" : cache->second.content, files[0].name,
                      files[0].filename};
    return {200, {{"Key", path}}};
}

FakeHostedBackend::Reply FakeHostedBackend::servePublicObject(const std::string& path,
                                                              httplib::Response& out) {
    const auto slash = path.find('/');
    const auto it = slash != std::string::npos && path.substr(0, slash) == bucket
                        ? objects_.find(path.substr(slash + 1))
                        : objects_.end();
    if (it == objects_.end()) return {404, {{"message", "Object not found"}}};
    out.status = 200;
    out.set_content(it->second.data, it->second.contentType.c_str());
    // The stored text is used as the number of seconds: "3600" is served as "max-age=3600".
    if (!it->second.cacheControl.empty())
        out.set_header("Cache-Control", "max-age=" + it->second.cacheControl);
    return {0, nullptr};
}

// ---- bookkeeping -----------------------------------------------------------

json FakeHostedBackend::issueSession(const std::string& userId, const std::string& family) {
    const std::string access = "at-" + newId();
    const std::string refresh = "rt-" + newId();
    accessTokens_[access] = {userId, family};
    refreshTokens_[refresh] = {userId, family};
    return {{"access_token", access},
            {"token_type", "bearer"},
            {"expires_in", options_.accessTokenLifetime},
            {"refresh_token", refresh},
            {"user", userJson(*accountById(userId))}};
}

json FakeHostedBackend::userJson(const Account& account) const {
    return {{"id", account.id},
            {"email", account.email ? json(*account.email) : json(nullptr)},
            {"created_at", account.createdAt}};
}

// Matches the exact spelling, including case, and never an account without an e-mail. The pointer
// leads into the accounts vector, so adding an account can invalidate it.
FakeHostedBackend::Account* FakeHostedBackend::accountByEmail(const std::string& email) {
    const auto it =
        std::ranges::find(accounts_, std::optional<std::string>(email), &Account::email);
    return it == accounts_.end() ? nullptr : &*it;
}

const FakeHostedBackend::Account* FakeHostedBackend::accountById(const std::string& id) const {
    const auto it = std::ranges::find(accounts_, id, &Account::id);
    return it == accounts_.end() ? nullptr : &*it;
}

// The tokens stay in their maps and are refused through this set, which lets refreshGrant() tell a
// revoked token from an unknown one.
void FakeHostedBackend::revokeFamily(const std::string& family) {
    revokedFamilies_.insert(family);
}

// Takes the non-recursive mutex, so handlers that already hold it must not call this. Duplicates
// are not checked: lookups by e-mail find the account added first.
std::string FakeHostedBackend::addAccount(const std::string& email, const std::string& password,
                                          bool confirmed) {
    std::lock_guard lock(mutex_);
    Account account{newId(), email, password, confirmed,
                    "2024-03-01T07:00:0" + std::to_string(nextCreated_++ % 10) + "Z"};
    accounts_.push_back(account);
    return account.id;
}

void FakeHostedBackend::confirm(const std::string& email) {
    std::lock_guard lock(mutex_);
    // An unknown e-mail is ignored without an error.
    if (Account* account = accountByEmail(email)) account->confirmed = true;
}

void FakeHostedBackend::setProviderAccount(std::optional<std::string> email) {
    std::lock_guard lock(mutex_);
    providerEmail_ = std::move(email);
    // A scripted error takes precedence in providerStep() and lasts until this call clears it.
    providerError_.reset();
}

void FakeHostedBackend::setProviderError(std::string code, std::string description) {
    std::lock_guard lock(mutex_);
    providerError_ = {std::move(code), std::move(description)};
}

}  // namespace morlane::test
