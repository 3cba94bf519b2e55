/*
 * Builds the requests and browser addresses of the backend from one configuration, and sends
 * nothing itself. Calls with a JSON body go through jsonRequest, which adds body and content type
 * to what request sets up; row reading and uploads start from request directly. The two address
 * builders return plain strings, because whoever opens them sets no headers of ours. The const
 * methods change no state, so they can be called in any order.
 */
#include "hosted-backend/HostedBackendEndpoints.h"

#include <cctype>
#include <tuple>
#include <utility>

#include "ai-client/OperationPaths.h"
#include "ai-records/MultipartFormData.h"
#include "platform/Uuid.h"

namespace morlane {

namespace {

struct PasswordCredentials {
    std::string email;
    std::string password;
};

// Serves as the body of both the refresh and the sign-out request, so a change to it alters both.
struct RefreshGrant {
    std::string refreshToken;
};

struct CodeGrant {
    std::string code;
    std::string codeVerifier;
    std::string redirectUri;
};

}  // namespace

template <>
struct Coding<PasswordCredentials> {
    static constexpr auto fields =
        std::make_tuple(field("email", &PasswordCredentials::email),
                        field("password", &PasswordCredentials::password));
};

template <>
struct Coding<RefreshGrant> {
    static constexpr auto fields =
        std::make_tuple(field("refresh_token", &RefreshGrant::refreshToken));
};

// The quoted keys are what the server reads. Renaming a C++ member leaves the body unchanged;
// changing a key does not.
template <>
struct Coding<CodeGrant> {
    static constexpr auto fields = std::make_tuple(field("code", &CodeGrant::code),
                                                   field("code_verifier", &CodeGrant::codeVerifier),
                                                   field("redirect_uri", &CodeGrant::redirectUri));
};

// Works byte by byte, so a UTF-8 character becomes several escapes: "a é" gives "a%20%C3%A9". A
// space becomes %20, not a plus sign. The unsigned loop variable keeps bytes above 0x7F from
// turning negative, which isalnum and the hex index could not take.
std::string queryEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The high four bits come first: for '/', 0x2F, the digits are hex[2] and hex[15],
            // giving %2F.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

HostedBackendEndpoints::HostedBackendEndpoints(HostedBackendConfiguration configuration,
                                               double timeoutSeconds)
    : configuration_(std::move(configuration)), timeoutSeconds_(timeoutSeconds) {}

// Address and path are joined with nothing in between, so the path must start with a slash and
// already be encoded. Without an access token no Authorization header is set, and the request
// carries the public key alone.
URLRequest HostedBackendEndpoints::request(std::string method, std::string path,
                                           const std::optional<std::string>& accessToken) const {
    URLRequest out;
    out.url = configuration_.address + path;
    out.method = std::move(method);
    out.timeoutInterval = timeoutSeconds_;
    out.setValue(configuration_.publicKey, "X-API-Key");
    out.setValue("application/json", "Accept");
    if (accessToken) out.setValue("Bearer " + *accessToken, "Authorization");
    return out;
}

// Always a POST. The body must already be serialised JSON; it is sent as given.
URLRequest HostedBackendEndpoints::jsonRequest(
    std::string path, std::string body, const std::optional<std::string>& accessToken) const {
    URLRequest out = request("POST", std::move(path), accessToken);
    out.setValue("application/json", "Content-Type");
    out.body = toBytes(body);
    return out;
}

// The empty last argument means no access token, as there is no session yet. Email and password
// travel in the body and stay out of the URL.
URLRequest HostedBackendEndpoints::signUp(const std::string& email,
                                          const std::string& password) const {
    return jsonRequest("/auth/v1/signup", encodeJSON(PasswordCredentials{email, password}), {});
}

URLRequest HostedBackendEndpoints::passwordSignIn(const std::string& email,
                                                  const std::string& password) const {
    return jsonRequest("/auth/v1/token?grant_type=password",
                       encodeJSON(PasswordCredentials{email, password}), {});
}

// Sends no access token, since the old one may have run out by now; the refresh token in the body
// is the whole proof.
URLRequest HostedBackendEndpoints::refresh(const std::string& refreshToken) const {
    return jsonRequest("/auth/v1/token?grant_type=refresh_token",
                       encodeJSON(RefreshGrant{refreshToken}), {});
}

// The verifier is revealed only in this step; authorizeAddress carried just the challenge derived
// from it. The redirect has to be the same one that was given there, as OAuth requires.
URLRequest HostedBackendEndpoints::codeExchange(const std::string& code,
                                                const std::string& verifier,
                                                const std::string& redirect) const {
    return jsonRequest("/auth/v1/token?grant_type=authorization_code",
                       encodeJSON(CodeGrant{code, verifier, redirect}), {});
}

URLRequest HostedBackendEndpoints::signOut(const std::string& accessToken,
                                           const std::string& refreshToken) const {
    // The refresh token goes too, so the server can end the session even when
    // the access token has already run out.
    return jsonRequest("/auth/v1/logout", encodeJSON(RefreshGrant{refreshToken}), accessToken);
}

std::string HostedBackendEndpoints::authorizeAddress(OAuthProvider provider,
                                                     const std::string& redirect,
                                                     const std::string& codeChallenge) const {
    return configuration_.address +
           "/auth/v1/authorize?provider=" + queryEncoded(oauthProviderName(provider)) +
           "&redirect_uri=" + queryEncoded(redirect) +
           "&code_challenge=" + queryEncoded(codeChallenge) + "&code_challenge_method=S256";
}

URLRequest HostedBackendEndpoints::insertRow(std::string_view table, const Json& row,
                                             const std::optional<std::string>& accessToken) const {
    URLRequest out =
        jsonRequest("/rest/v1/" + std::string(schema) + "/" + percentEncodedPathSegment(table),
                    dumpJson(row), accessToken);
    // Asks the server to answer with the stored row. BackendService::insertRow needs it, as it
    // treats an empty answer as unreadable.
    out.setValue("return=representation", "Prefer");
    return out;
}

// Asks for all columns and sets no filter or limit. The table name is given plain, because it is
// encoded here.
URLRequest HostedBackendEndpoints::selectRows(std::string_view table,
                                              const std::optional<std::string>& accessToken) const {
    return request(
        "GET",
        "/rest/v1/" + std::string(schema) + "/" + percentEncodedPathSegment(table) + "?select=*",
        accessToken);
}

// Starts from request, not jsonRequest, because the body is a multipart form with its own content
// type.
URLRequest HostedBackendEndpoints::upload(const StorageUpload& upload,
                                          const std::optional<std::string>& accessToken) const {
    URLRequest out = request("POST",
                             "/storage/v1/object/" + percentEncodedPathSegment(upload.bucket) +
                                 "/" + percentEncodedPathSegment(upload.path),
                             accessToken);
    // The header and the body must name the same boundary, or the server can't split the parts. A
    // fresh UUID for each upload makes it very unlikely that the data contains it.
    const std::string boundary = "Boundary-" + makeUuidString();
    out.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
    out.body = MultipartFormDataBodyBuilder(
                   boundary, {MultipartFormDataEntry::string("cacheControl", upload.cacheControl),
                              MultipartFormDataEntry::file(upload.partName, upload.fileName,
                                                           upload.data, upload.contentType)})
                   .build();
    return out;
}

// Encodes bucket and path just as upload does, so the same pair names the same object. It only
// composes the text and does not check that the object exists.
std::string HostedBackendEndpoints::publicObjectAddress(std::string_view bucket,
                                                        std::string_view path) const {
    return configuration_.address + "/storage/v1/object/public/" +
           percentEncodedPathSegment(bucket) + "/" + percentEncodedPathSegment(path);
}

}  // namespace morlane
