#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai-client/URLRequest.h"
#include "ai-records/JsonCodec.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "hosted-backend/OAuthProvider.h"
#include "platform/Bytes.h"

namespace morlane {

// One object to store: where, what, and how it is served afterwards.
struct StorageUpload {
    std::string bucket;
    std::string path;      // the object's name in the bucket, one segment
    std::string partName;  // the form part's name
    std::string fileName;  // the form part's file name
    std::string contentType;
    std::string cacheControl;  // seconds the public copy may be cached, as text
    Bytes data;
};

// Every path and header of the hosted backend's REST interface, in one place.
//
// The interface: JSON bodies; the public key in "X-API-Key" on every request;
// a signed-in request also carries "Authorization: Bearer <access token>".
//   auth     /auth/v1/signup, /auth/v1/token?grant_type=password |
//            refresh_token | authorization_code, /auth/v1/logout,
//            /auth/v1/authorize (opened in the browser, proof key S256)
//   rows     /rest/v1/<schema>/<table>
//   storage  /storage/v1/object/<bucket>/<path> (upload, multipart),
//            /storage/v1/object/public/<bucket>/<path> (public copies)
// Errors come as JSON objects with "error_description", "message" or
// "error".
class HostedBackendEndpoints {
public:
    HostedBackendEndpoints(HostedBackendConfiguration configuration, double timeoutSeconds);

    // The schema the app's tables are in.
    static constexpr std::string_view schema = "public";

    URLRequest signUp(const std::string& email, const std::string& password) const;
    URLRequest passwordSignIn(const std::string& email, const std::string& password) const;
    URLRequest refresh(const std::string& refreshToken) const;
    URLRequest codeExchange(const std::string& code, const std::string& verifier,
                            const std::string& redirect) const;
    URLRequest signOut(const std::string& accessToken, const std::string& refreshToken) const;
    // The provider's sign-in page on the backend, for the browser.
    std::string authorizeAddress(OAuthProvider provider, const std::string& redirect,
                                 const std::string& codeChallenge) const;

    URLRequest insertRow(std::string_view table, const Json& row,
                         const std::optional<std::string>& accessToken) const;
    URLRequest selectRows(std::string_view table,
                          const std::optional<std::string>& accessToken) const;

    URLRequest upload(const StorageUpload& upload,
                      const std::optional<std::string>& accessToken) const;
    std::string publicObjectAddress(std::string_view bucket, std::string_view path) const;

    const HostedBackendConfiguration& configuration() const { return configuration_; }

private:
    URLRequest request(std::string method, std::string path,
                       const std::optional<std::string>& accessToken) const;
    URLRequest jsonRequest(std::string path, std::string body,
                           const std::optional<std::string>& accessToken) const;

    HostedBackendConfiguration configuration_;
    double timeoutSeconds_;
};

// A query value with everything but unreserved characters percent-encoded.
std::string queryEncoded(std::string_view text);

}  // namespace morlane
