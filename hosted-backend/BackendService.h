#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai-client/Result.h"
#include "ai-client/URLSessionProtocol.h"
#include "ai-records/JsonCodec.h"
#include "foundation/Task.h"
#include "hosted-backend/BackendSession.h"
#include "hosted-backend/BackendSubscriber.h"
#include "hosted-backend/HostedBackendCall.h"
#include "hosted-backend/HostedBackendEndpoints.h"
#include "hosted-backend/OAuthProvider.h"
#include "hosted-backend/ProviderSignIns.h"
#include "hosted-backend/User.h"
#include "platform/Defaults.h"
#include "platform/MainThreadRelay.h"
#include "platform/Published.h"
#include "platform/Scheduler.h"
#include "platform/SecretStore.h"
#include "store/MorlaneIcon.h"

namespace morlane {

class BackgroundQueue;

// The app's one object for the hosted backend: sign-up and sign-in by e-mail,
// provider sign-in through the browser, the signed-in account, and the rows
// and storage of the app's tables and buckets.
//
// Everything runs on the main thread: operations are called there, return at
// once, and call their completion there later (never from inside the call).
// The network is only used from the transport's thread; a stalled backend
// holds up nothing but its own request.
//
// The session is kept in one keychain item, read when the service is made,
// written at every sign-in and refresh and deleted at sign-out. It is
// renewed shortly before it expires; a request refused with 401 is sent
// again once after a refresh. One refresh runs at a time, shared by everyone
// who needs it, so a rotated refresh token is never sent twice.
class BackendService : public std::enable_shared_from_this<BackendService> {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;
    // Null on success.
    using Done = std::function<void(std::exception_ptr error)>;
    template <class T>
    using Completion = std::function<void(Result<T>)>;

    struct Dependencies {
        Scheduler& scheduler;
        const Defaults& defaults;
        SecretStore& secrets;
        std::shared_ptr<URLSessionProtocol> transport;
        Clock clock = [] { return std::chrono::system_clock::now(); };
        // Seconds without a byte from the backend before a request gives up.
        double requestTimeout = 30;
    };

    // The keychain item holding the session.
    static constexpr std::string_view sessionItem = "HostedBackendSession";
    // After a refresh that failed without being refused (no network, a
    // failing server), the next try.
    static constexpr double refreshRetrySeconds = 60;

    // Reads the kept session and reports `signedIn` (with `user` set at once)
    // or `signedOut`; a session due for renewal is refreshed in the
    // background. A session issued by another backend address than the one
    // configured is forgotten.
    static std::shared_ptr<BackendService> make(Dependencies dependencies);
    ~BackendService();
    BackendService(const BackendService&) = delete;
    BackendService& operator=(const BackendService&) = delete;

    // The signed-in account; empty when nobody is signed in.
    const Published<std::optional<User>>& user() const { return user_; }
    // True while a sign-up, an e-mail sign-in or the making of a provider
    // address runs (each operation sets it false when it ends).
    const Published<bool>& isSignIning() const { return isSignIning_; }
    // True from a provider sign-in's start until its callback has been
    // handled (its code exchanged or refused) or every started one has
    // expired: while it is true the pane keeps its loading toast.
    const Published<bool>& isAwaitingProviderSignIn() const { return isAwaitingProviderSignIn_; }
    BackendEventBus& eventBus() { return eventBus_; }

    // The backend's address or key were changed (the built-in service tab
    // saved them); requests read them afresh anyway. A session of another
    // backend is forgotten at once rather than at the next request; with no
    // session, one kept in the keychain for the backend now named is taken up,
    // as a start would.
    void settingsChanged();

    // Registers an e-mail account, which signs in once its address is
    // confirmed; `user` does not change.
    void signUp(const std::string& email, const std::string& password, Done done);
    // Signs in with e-mail and password and gives the signed-in account.
    void signIn(const std::string& email, const std::string& password, Completion<User> done);
    // The account of the current session (renewed first when due); fails
    // when nobody is signed in.
    void refreshUser(Completion<User> done);

    // The backend's sign-in page for a provider, to open in the browser. Each
    // call starts a sign-in of its own (a new state and proof key, valid for
    // ten minutes). Throws HostedBackendError when the backend is not
    // configured.
    std::string oauthSignInURL(OAuthProvider provider);
    // Finishes a provider sign-in from the address that came back on the
    // app's URL scheme. Refused without sending anything unless it names a
    // pending sign-in (see ProviderSignIns); a success ends every pending one.
    void signInWithCallback(const std::string& callbackURL, Completion<User> done);

    // Forgets the session on this computer at once (keychain item included)
    // and asks the server to end it. `done` gets an error when the server was
    // not reached; the local sign-out stands either way.
    void signOut(Done done);

    // Inserts one row and gives it back as the backend stored it.
    void insertRow(const std::string& table, Json row, Completion<Json> done);
    // Every row of a table, in the backend's order (a JSON array).
    void selectRows(const std::string& table, Completion<Json> done);
    // Stores an object; fails when its path is taken.
    void upload(StorageUpload object, Done done);
    // The public address of an object. Throws HostedBackendError when the
    // backend is not configured.
    std::string publicAddress(const std::string& bucket, const std::string& path) const;

    // Rows as records of their own, coded by their key tables.
    template <class Row>
    void insert(const std::string& table, const Row& row, Completion<Row> done);
    template <class Row>
    void select(const std::string& table, Completion<std::vector<Row>> done);

    // ---- shared tab icons (BackendServiceIcons.cpp) ------------------------
    //
    // Every installation sees every uploaded icon: each is an object of a
    // public bucket and a row of a table, both named after the local icon
    // table with its first letter upper-cased ("MorlaneIcon").

    using IconCompletion = std::function<void(Result<MorlaneIcon>)>;
    using IconsCompletion = std::function<void(Result<std::vector<MorlaneIcon>>)>;

    static std::string iconTable();
    // How long the public copy of an icon may be cached, in seconds.
    static constexpr std::string_view iconCacheSeconds = "3600";

    // Reads and checks the picture off the main thread (readIconFile: any
    // failure sends nothing), stores it as "<id>.<ext>" with its real type
    // and extension, and gives its public address. The user's file name goes
    // into no path or header.
    void uploadIconFile(std::filesystem::path file, std::string id, Completion<std::string> done);
    // Uploads the picture under a new upper-case UUID and inserts its row:
    // name = the file's name without its extension, created = now, in the
    // cloud. Gives the row as the backend stored it. A refused insert leaves
    // the object in the bucket.
    void insertIcon(std::filesystem::path file, Completion<MorlaneIcon> done);
    // The operations for runTask: success goes to `completion` (when there is
    // one) and then ends the task; a failure only ends the task with its
    // error, for the matching report function to hand on. Together the
    // completion is called exactly once.
    void uploadIcon(std::filesystem::path file, IconCompletion completion, TaskCompletion done);
    // Every usable icon row, in the backend's order. Rows are decoded off the
    // main thread; a row that does not decode, or whose address is not http
    // or https, is left out (one console line gives how many), so one bad
    // row of the shared table never empties everyone's list.
    void fetchIcons(IconsCompletion completion, TaskCompletion done);
    // The error handlers for runTask: the completion, when there is one, gets
    // MorlaneIconError `fail` carrying the error's message.
    static void reportIconUploadFailure(std::exception_ptr error, const IconCompletion& completion);
    static void reportIconFetchFailure(std::exception_ptr error, const IconsCompletion& completion);

private:
    using Answer = Result<BackendAnswer>;
    using AccessToken = std::optional<std::string>;
    using TokenWaiter = std::function<void(Result<AccessToken>)>;
    using Build =
        std::function<URLRequest(const HostedBackendEndpoints&, const AccessToken& accessToken)>;

    explicit BackendService(Dependencies dependencies);
    void start();
    bool takeUpKeptSession();
    // The configuration the settings describe; none while they are unusable.
    std::optional<HostedBackendConfiguration> configuration() const;

    TimePoint now() const { return dependencies_.clock(); }
    // The endpoints of the configured backend; throws HostedBackendError.
    HostedBackendEndpoints endpoints() const;

    // Session keeping (BackendService.cpp).
    // Tells the auth event to its subscribers (not "emit": Qt takes that
    // word as a macro in the views that include this header).
    void announce(AuthEvent event);
    void adopt(BackendSession session, AuthEvent event);
    void forget();
    void keepInKeychain(const std::optional<BackendSession>& session);
    void scheduleRefresh(double delaySeconds);
    void refreshWhenDue();
    void updateAwaitingProvider();
    void scheduleSignInExpiry();

    // Requests (BackendServiceRequests.cpp).
    void send(URLRequest request, std::function<void(Answer)> onMain);
    void later(std::function<void()> work);
    void withAccessToken(const HostedBackendEndpoints& endpoints, TokenWaiter then);
    void refreshSession(TokenWaiter waiter);
    void finishRefresh(std::uint64_t generation, Answer answer);
    void settleRefreshWaiters(const Result<AccessToken>& outcome);
    void sendAuthorized(Build build, Completion<BackendAnswer> done);
    void attempt(std::shared_ptr<const HostedBackendEndpoints> endpoints, Build build,
                 AccessToken token, bool resent, Completion<BackendAnswer> done);

    // Provider sign-in (BackendServiceAuth.cpp).
    void exchangeCode(const HostedBackendEndpoints& endpoints, ProviderSignIns::Accepted accepted,
                      Completion<User> done);

    template <class T>
    void failLater(const Completion<T>& done, std::exception_ptr error) {
        later([done, error] { done(Result<T>::failure(error)); });
    }

    Dependencies dependencies_;
    MainThreadRelay relay_;
    Published<std::optional<User>> user_;
    Published<bool> isSignIning_{false};
    Published<bool> isAwaitingProviderSignIn_{false};
    BackendEventBus eventBus_{dependencies_.scheduler};

    std::optional<BackendSession> session_;
    // Moves on whenever the session is replaced or forgotten, so an answer
    // to a refresh of an older session is recognised and dropped.
    std::uint64_t generation_ = 0;
    Cancellable refreshTimer_;
    bool refreshing_ = false;
    std::vector<TokenWaiter> refreshWaiters_;

    ProviderSignIns signIns_;
    int exchanges_ = 0;  // code exchanges under way
    Cancellable signInExpiryTimer_;

    std::vector<std::weak_ptr<URLSessionDataTaskProtocol>> tasks_;

    // Reads icon files and decodes icon rows, off the main thread; made on
    // first use. Last, so its jobs end before the rest goes.
    BackgroundQueue& workers();
    std::unique_ptr<BackgroundQueue> workers_;
};

template <class Row>
void BackendService::insert(const std::string& table, const Row& row, Completion<Row> done) {
    Json json;
    try {
        json = toJson(row);
    } catch (...) {
        failLater(done, std::current_exception());
        return;
    }
    insertRow(table, std::move(json), [done](Result<Json> stored) {
        if (!stored.isSuccess()) return done(Result<Row>::failure(stored.error()));
        try {
            done(Result<Row>::success(fromJson<Row>(stored.value())));
        } catch (...) {
            done(Result<Row>::failure(std::current_exception()));
        }
    });
}

template <class Row>
void BackendService::select(const std::string& table, Completion<std::vector<Row>> done) {
    selectRows(table, [done](Result<Json> rows) {
        using R = Result<std::vector<Row>>;
        if (!rows.isSuccess()) return done(R::failure(rows.error()));
        try {
            done(R::success(fromJson<std::vector<Row>>(rows.value())));
        } catch (...) {
            done(R::failure(std::current_exception()));
        }
    });
}

}  // namespace morlane
