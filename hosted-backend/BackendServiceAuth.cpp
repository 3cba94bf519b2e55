/*
 * Signs accounts up, in and out by e-mail, and signs them in through a provider's page in the
 * browser. Each operation reads the configured endpoints afresh, hands a request to `send`, and
 * reports on the main thread; those taking a completion pass early failures through `later` or
 * `failLater`. Password and code answers both become the current session through `adopt`. A
 * provider sign-in takes three steps: `oauthSignInURL` records it as pending, `signInWithCallback`
 * matches the returned address to it, and `exchangeCode` trades its code for a session.
 */
#include <utility>

#include "hosted-backend/BackendService.h"
#include "hosted-backend/HostedBackendError.h"
#include "hosted-backend/OAuthCallback.h"
#include "hosted-backend/Pkce.h"

// Signing up, in and out, by e-mail and through a provider.

namespace morlane {

namespace {

using Kind = HostedBackendError::Kind;

}  // namespace

void BackendService::signUp(const std::string& email, const std::string& password, Done done) {
    isSignIning_.set(true);
    // The flag drops before `done` runs, so a completion that reads it, or starts another
    // operation, finds this one ended.
    auto finish = [this, done](std::exception_ptr error) {
        isSignIning_.set(false);
        done(error);
    };
    try {
        send(endpoints().signUp(email, password),
             [finish](Answer answer) { finish(answer.error()); });
    } catch (...) {
        later([finish, error = std::current_exception()] { finish(error); });
    }
}

void BackendService::signIn(const std::string& email, const std::string& password,
                            Completion<User> done) {
    isSignIning_.set(true);
    auto finish = [this, done](Result<User> result) {
        isSignIning_.set(false);
        done(std::move(result));
    };
    std::optional<HostedBackendEndpoints> backend;
    try {
        backend = endpoints();
    } catch (...) {
        return later(
            [finish, error = std::current_exception()] { finish(Result<User>::failure(error)); });
    }
    // The address is captured with the request, so the session is tied to the backend that issued
    // it even if the settings change before the answer comes.
    send(backend->passwordSignIn(email, password),
         [this, finish, address = backend->configuration().address](Answer answer) {
             try {
                 // A failed answer has no branch of its own: whatever `value()` or the parsing
                 // throws leaves through the same catch.
                 const auto& [status, body] = answer.value();
                 adopt(sessionFromTokenAnswer(body, address, now(), status), AuthEvent::signedIn);
             } catch (...) {
                 return finish(Result<User>::failure(std::current_exception()));
             }
             // `isSignIning_` stays true through this second step, because only `finish` clears
             // it.
             refreshUser(finish);
         });
}

// No request asks for the account itself: it comes from `session_`, once `withAccessToken` has
// supplied a token.
void BackendService::refreshUser(Completion<User> done) {
    std::optional<HostedBackendEndpoints> backend;
    try {
        backend = endpoints();
    } catch (...) {
        return failLater(done, std::current_exception());
    }
    // A fresh session answers at once; the completion still comes later, as
    // every completion does.
    withAccessToken(*backend, [this, done](Result<AccessToken> token) {
        later([this, done, token = std::move(token)] {
            if (!token.isSuccess()) return done(Result<User>::failure(token.error()));
            // The session may have been forgotten between the token's arrival and this deferred
            // call.
            if (!session_)
                return done(Result<User>::failure(HostedBackendError(Kind::sessionEnded)));
            user_.set(session_->user);
            done(Result<User>::success(session_->user));
        });
    });
}

std::string BackendService::oauthSignInURL(OAuthProvider provider) {
    isSignIning_.set(true);
    std::string address;
    try {
        // Read before `begin`, so unusable settings throw without leaving a pending sign-in
        // behind.
        const auto backend = endpoints();
        const auto& pending = signIns_.begin(now());
        address = backend.authorizeAddress(provider, pending.redirect,
                                           codeChallengeS256(pending.verifier));
    } catch (...) {
        isSignIning_.set(false);
        throw;
    }
    // Raised before `isSignIning_` drops, so at least one of the two flags is true throughout the
    // handover to the browser.
    updateAwaitingProvider();
    isSignIning_.set(false);
    return address;
}

void BackendService::signInWithCallback(const std::string& callbackURL, Completion<User> done) {
    try {
        const auto callback = OAuthCallback::parse(callbackURL);
        if (!callback) throw HostedBackendError(Kind::invalidCallback);
        // Unusable settings fail here, before `accept`, and leave the pending sign-in untouched.
        const auto backend = endpoints();
        std::optional<ProviderSignIns::Accepted> accepted;
        try {
            accepted = signIns_.accept(*callback, now());
        } catch (...) {
            updateAwaitingProvider();
            throw;
        }
        exchangeCode(backend, std::move(*accepted), std::move(done));
    } catch (...) {
        failLater(done, std::current_exception());
    }
}

void BackendService::exchangeCode(const HostedBackendEndpoints& backend,
                                  ProviderSignIns::Accepted accepted, Completion<User> done) {
    const auto& signIn = accepted.signIn;
    // Keeps `isAwaitingProviderSignIn_` true during the exchange, even if the expiry timer finds
    // nothing pending meanwhile.
    ++exchanges_;
    send(backend.codeExchange(accepted.code, signIn.verifier, signIn.redirect),
         [this, done, address = backend.configuration().address](Answer answer) {
             --exchanges_;
             try {
                 const auto& [status, body] = answer.value();
                 adopt(sessionFromTokenAnswer(body, address, now(), status), AuthEvent::signedIn);
             } catch (...) {
                 updateAwaitingProvider();
                 return done(Result<User>::failure(std::current_exception()));
             }
             // Only a success ends the other pending sign-ins; after a failed exchange they can
             // still be finished.
             signIns_.endAll();
             updateAwaitingProvider();
             done(Result<User>::success(session_->user));
         });
}

void BackendService::signOut(Done done) {
    // The local sign-out comes first and stands whatever the server says.
    const auto ended = session_;
    // Clears `session_`, hence the copy above: its tokens are still needed for the server's
    // request.
    forget();
    if (!ended) return later([done] { done(nullptr); });
    std::optional<HostedBackendEndpoints> backend;
    try {
        backend = endpoints();
    } catch (...) {
        return later([done, error = std::current_exception()] { done(error); });
    }
    // The ended session's tokens go to no other backend, and the sign-out then counts as done.
    if (backend->configuration().address != ended->address) return later([done] { done(nullptr); });
    send(backend->signOut(ended->accessToken, ended->refreshToken), [done](Answer answer) {
        // A 401 means the server had already ended the session.
        if (answer.isSuccess() || backendStatusOf(answer.error()) == 401) return done(nullptr);
        done(std::make_exception_ptr(HostedBackendError(Kind::signOutNotReached)));
    });
}

}  // namespace morlane
