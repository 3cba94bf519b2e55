#include "hosted-backend/BackendService.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "hosted-backend/HostedBackendError.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "platform/BackgroundQueue.h"
#include "platform/Console.h"

namespace morlane {

namespace {

double secondsUntil(BackendService::TimePoint when, BackendService::TimePoint now) {
    return std::max(0.0, std::chrono::duration<double>(when - now).count());
}

}  // namespace

std::shared_ptr<BackendService> BackendService::make(Dependencies dependencies) {
    std::shared_ptr<BackendService> service(new BackendService(std::move(dependencies)));
    service->start();
    return service;
}

BackendService::BackendService(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), relay_(dependencies_.scheduler) {}

BackendService::~BackendService() {
    relay_.close();
    for (const auto& weak : tasks_)
        if (auto task = weak.lock()) task->cancel();
}

HostedBackendEndpoints BackendService::endpoints() const {
    return HostedBackendEndpoints(HostedBackendSettings::read(dependencies_.defaults).validated(),
                                  dependencies_.requestTimeout);
}

std::optional<HostedBackendConfiguration> BackendService::configuration() const {
    try {
        return HostedBackendSettings::read(dependencies_.defaults).validated();
    } catch (const HostedBackendError&) {
        return std::nullopt;
    }
}

void BackendService::start() {
    if (!takeUpKeptSession()) announce(AuthEvent::signedOut);
}

// The session kept in the keychain becomes the current one when it belongs
// to the backend the settings name (announced as `signedIn`).
bool BackendService::takeUpKeptSession() {
    const auto text = dependencies_.secrets.text(std::string(sessionItem));
    std::optional<BackendSession> stored;
    if (text) stored = sessionFromStoredText(*text);
    if (text && !stored) {
        consoleLine("The kept hosted-backend session cannot be read and is forgotten.");
        keepInKeychain(std::nullopt);
    }
    // Without usable settings nothing can be sent; the item stays for when
    // they are back.
    const auto configured = configuration();
    if (!stored || !configured) return false;
    if (stored->address != configured->address) {
        // Its tokens belong to another backend and are never sent here.
        keepInKeychain(std::nullopt);
        return false;
    }
    session_ = std::move(stored);
    ++generation_;
    scheduleRefresh(secondsUntil(session_->refreshAt, now()));
    announce(AuthEvent::signedIn);
    return true;
}

void BackendService::settingsChanged() {
    if (!session_) {
        takeUpKeptSession();
        return;
    }
    const auto configured = configuration();
    if (configured && configured->address != session_->address) forget();
}

void BackendService::announce(AuthEvent event) {
    // The event's name only: never who, never a token.
    consoleLine("登录状态: " + std::string(authEventName(event)));
    user_.set(session_ ? std::optional<User>(session_->user) : std::nullopt);
    later([this, event] { eventBus_.publish(event); });
}

void BackendService::adopt(BackendSession session, AuthEvent event) {
    session_ = std::move(session);
    ++generation_;
    keepInKeychain(session_);
    scheduleRefresh(secondsUntil(session_->refreshAt, now()));
    announce(event);
    // A refresh of the session this one replaces is of no use any more; its
    // waiters go on with the new session.
    settleRefreshWaiters(Result<AccessToken>::success(session_->accessToken));
}

void BackendService::forget() {
    session_.reset();
    ++generation_;
    refreshTimer_.cancel();
    keepInKeychain(std::nullopt);
    announce(AuthEvent::signedOut);
    settleRefreshWaiters(
        Result<AccessToken>::failure(HostedBackendError(HostedBackendError::Kind::sessionEnded)));
}

void BackendService::keepInKeychain(const std::optional<BackendSession>& session) {
    std::optional<std::string> text;
    if (session) text = storedSessionText(*session);
    dependencies_.secrets.setText(std::string(sessionItem), text, [](bool stored) {
        if (!stored) consoleLine("The hosted-backend session could not be written to the keyring.");
    });
}

void BackendService::scheduleRefresh(double delaySeconds) {
    if (delaySeconds <= 0) {
        refreshTimer_.cancel();
        later([this] { refreshWhenDue(); });
        return;
    }
    refreshTimer_ = dependencies_.scheduler.after(delaySeconds, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->refreshWhenDue();
    });
}

void BackendService::refreshWhenDue() {
    if (!session_) return;
    // A timer may fire a little early, or the session may have been renewed
    // since this was planned.
    const double wait = secondsUntil(session_->refreshAt, now());
    if (wait > 0) return scheduleRefresh(wait);
    refreshSession({});
}

void BackendService::updateAwaitingProvider() {
    const bool awaiting = signIns_.hasPending() || exchanges_ > 0;
    if (awaiting != isAwaitingProviderSignIn_.value()) isAwaitingProviderSignIn_.set(awaiting);
    scheduleSignInExpiry();
}

void BackendService::scheduleSignInExpiry() {
    const auto next = signIns_.nextExpiry();
    if (!next) {
        signInExpiryTimer_.cancel();
        return;
    }
    signInExpiryTimer_ =
        dependencies_.scheduler.after(secondsUntil(*next, now()), [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self) return;
            self->signIns_.expire(self->now());
            self->updateAwaitingProvider();
        });
}

}  // namespace morlane
