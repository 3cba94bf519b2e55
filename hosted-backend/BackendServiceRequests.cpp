#include <utility>

#include "hosted-backend/BackendService.h"
#include "hosted-backend/HostedBackendError.h"

// Sending, the access token of each request, and the one refresh that all
// requests share.

namespace morlane {

namespace {

using Kind = HostedBackendError::Kind;

// The backend's refusal of the credentials themselves (as opposed to a
// failing network, gateway or server).
bool isRefusal(std::exception_ptr error) {
    const int status = backendStatusOf(error);
    return status == 400 || status == 401 || status == 403;
}

bool isUnauthorized(std::exception_ptr error) {
    return backendStatusOf(error) == 401;
}

}  // namespace

void BackendService::later(std::function<void()> work) {
    dependencies_.scheduler.post([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work();
    });
}

void BackendService::send(URLRequest request, std::function<void(Answer)> onMain) {
    // The answer crosses over in one piece, so a long body is never copied.
    auto deliver = relay_.relay(
        [weak = weak_from_this(), onMain = std::move(onMain)](std::shared_ptr<Answer> answer) {
            if (auto self = weak.lock()) onMain(std::move(*answer));
        });
    std::erase_if(tasks_, [](const auto& weak) { return weak.expired(); });
    try {
        tasks_.push_back(sendToBackend(*dependencies_.transport, std::move(request),
                                       [deliver](Answer answer) mutable {
                                           deliver(std::make_shared<Answer>(std::move(answer)));
                                       }));
    } catch (...) {
        // A request that cannot even be started (a header that cannot be
        // sent) fails like any other, on the main thread.
        deliver(std::make_shared<Answer>(Answer::failure(std::current_exception())));
    }
}

void BackendService::withAccessToken(const HostedBackendEndpoints& endpoints, TokenWaiter then) {
    if (session_ && session_->address != endpoints.configuration().address) {
        // The settings now name another backend: this session's tokens are
        // never sent there.
        forget();
    }
    if (!session_) return then(Result<AccessToken>::success(std::nullopt));
    if (now() < session_->refreshAt)
        return then(Result<AccessToken>::success(session_->accessToken));
    refreshSession(std::move(then));
}

void BackendService::refreshSession(TokenWaiter waiter) {
    if (waiter) refreshWaiters_.push_back(std::move(waiter));
    if (refreshing_) return;
    if (!session_) {
        settleRefreshWaiters(Result<AccessToken>::failure(HostedBackendError(Kind::sessionEnded)));
        return;
    }
    std::optional<HostedBackendEndpoints> backend;
    try {
        backend = endpoints();
    } catch (...) {
        settleRefreshWaiters(Result<AccessToken>::failure(std::current_exception()));
        return;
    }
    if (backend->configuration().address != session_->address) {
        // The settings now name another backend, which never gets this
        // session's refresh token; forgetting it settles the waiters.
        forget();
        return;
    }
    refreshing_ = true;
    send(backend->refresh(session_->refreshToken), [this, generation = generation_](Answer answer) {
        finishRefresh(generation, std::move(answer));
    });
}

void BackendService::finishRefresh(std::uint64_t generation, Answer answer) {
    // The session was replaced or forgotten meanwhile; its waiters were
    // settled then.
    if (generation != generation_) return;
    refreshing_ = false;
    std::exception_ptr error = answer.error();
    if (!error) {
        try {
            const auto& body = answer.value();
            adopt(sessionFromTokenAnswer(body.body, session_->address, now(), body.statusCode),
                  AuthEvent::tokenRefreshed);
            return;
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (isRefusal(error)) {
        // The refresh token is spent or revoked: nothing can renew this
        // session any more.
        forget();
        return;
    }
    // Offline, or the backend failing: the session stays, and so does an
    // access token that has not run out yet.
    scheduleRefresh(refreshRetrySeconds);
    if (now() < session_->expiresAt) {
        settleRefreshWaiters(Result<AccessToken>::success(session_->accessToken));
    } else {
        settleRefreshWaiters(Result<AccessToken>::failure(error));
    }
}

void BackendService::settleRefreshWaiters(const Result<AccessToken>& outcome) {
    refreshing_ = false;
    auto waiters = std::exchange(refreshWaiters_, {});
    for (auto& waiter : waiters) waiter(outcome);
}

void BackendService::sendAuthorized(Build build, Completion<BackendAnswer> done) {
    std::shared_ptr<const HostedBackendEndpoints> backend;
    try {
        backend = std::make_shared<const HostedBackendEndpoints>(endpoints());
    } catch (...) {
        return failLater(done, std::current_exception());
    }
    withAccessToken(*backend, [this, backend, build, done](Result<AccessToken> token) {
        if (!token.isSuccess()) return done(Result<BackendAnswer>::failure(token.error()));
        attempt(backend, build, token.value(), false, done);
    });
}

void BackendService::attempt(std::shared_ptr<const HostedBackendEndpoints> backend, Build build,
                             AccessToken token, bool resent, Completion<BackendAnswer> done) {
    URLRequest request = build(*backend, token);
    send(std::move(request), [=, this](Answer answer) {
        if (answer.isSuccess() || resent || !token || !isUnauthorized(answer.error()))
            return done(std::move(answer));
        // The access token was refused: renew it (unless someone already
        // has) and send once more.
        if (session_ && session_->accessToken != *token)
            return attempt(backend, build, session_->accessToken, true, done);
        if (!session_) return done(std::move(answer));
        refreshSession([=, this](Result<AccessToken> renewed) {
            if (!renewed.isSuccess()) return done(Result<BackendAnswer>::failure(renewed.error()));
            attempt(backend, build, renewed.value(), true, done);
        });
    });
}

void BackendService::insertRow(const std::string& table, Json row, Completion<Json> done) {
    sendAuthorized([table, row = std::move(row)](
                       const HostedBackendEndpoints& backend,
                       const AccessToken& token) { return backend.insertRow(table, row, token); },
                   [done](Result<BackendAnswer> answer) {
                       if (!answer.isSuccess()) return done(Result<Json>::failure(answer.error()));
                       const auto& [status, body] = answer.value();
                       if (body.is_object()) return done(Result<Json>::success(body));
                       if (body.is_array() && body.size() == 1 && body.front().is_object())
                           return done(Result<Json>::success(body.front()));
                       done(Result<Json>::failure(HostedBackendError::unreadableAnswer(status)));
                   });
}

void BackendService::selectRows(const std::string& table, Completion<Json> done) {
    sendAuthorized(
        [table](const HostedBackendEndpoints& backend, const AccessToken& token) {
            return backend.selectRows(table, token);
        },
        [done](Result<BackendAnswer> answer) {
            if (!answer.isSuccess()) return done(Result<Json>::failure(answer.error()));
            // Moved, not copied: a long list costs the main thread nothing.
            auto [status, body] = std::move(answer).value();
            if (!body.is_array())
                return done(Result<Json>::failure(HostedBackendError::unreadableAnswer(status)));
            done(Result<Json>::success(std::move(body)));
        });
}

void BackendService::upload(StorageUpload object, Done done) {
    sendAuthorized([object = std::move(object)](
                       const HostedBackendEndpoints& backend,
                       const AccessToken& token) { return backend.upload(object, token); },
                   [done](Result<BackendAnswer> answer) { done(answer.error()); });
}

std::string BackendService::publicAddress(const std::string& bucket,
                                          const std::string& path) const {
    return endpoints().publicObjectAddress(bucket, path);
}

}  // namespace morlane
