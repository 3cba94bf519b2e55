#pragma once

#include <exception>
#include <optional>
#include <string>

#include "foundation/AppError.h"

namespace morlane {

class LocalizedText;

// The error of the chat engine: what a reply task records for its
// conversation and what the message list shows. Every failure of a reply,
// whatever its source, ends up as one of these through `from`.
class ChatError : public std::exception, public AppError {
public:
    enum class Case {
        fail,
        cancel,
        timeout,
        networkUnReaceable,
        unauthorized,
        placeholderNil,
        notSetUp
    };

    static ChatError fail(std::string message) { return ChatError(Case::fail, std::move(message)); }
    // The chosen back end lacks a setting it needs: `message` says which
    // back end and what is missing, `backEnd` ("buildIn", "openai",
    // "azure") where in the settings it is set.
    static ChatError notSetUp(std::string backEnd, std::string message) {
        return ChatError(Case::notSetUp, std::move(message), std::move(backEnd));
    }
    static ChatError cancel() { return ChatError(Case::cancel); }
    static ChatError timeout() { return ChatError(Case::timeout); }
    static ChatError networkUnReaceable() { return ChatError(Case::networkUnReaceable); }
    static ChatError unauthorized() { return ChatError(Case::unauthorized); }
    static ChatError placeholderNil() { return ChatError(Case::placeholderNil); }

    // Maps any failure: a ChatError stays as it is; a cancelled, timed-out or
    // offline transfer becomes its own case; anything else is logged with the
    // prefix "请求失败:" and becomes `fail` with the error's description for
    // users. A null pointer counts as an undescribed failure.
    static ChatError from(std::exception_ptr error);
    static ChatError from(const std::exception& error);

    Case errorCase() const noexcept { return case_; }
    // The back end a `notSetUp` names; empty for the other cases.
    const std::string& backEnd() const noexcept { return backEnd_; }
    // The payload of `fail` and `notSetUp`; the localized text of the other
    // cases.
    std::string message() const override;
    const char* what() const noexcept override;

    // Same case, and for the cases with a payload the same payload.
    bool operator==(const ChatError& other) const {
        return case_ == other.case_ && failMessage_ == other.failMessage_ &&
               backEnd_ == other.backEnd_;
    }

private:
    explicit ChatError(Case c, std::string failMessage = {}, std::string backEnd = {});
    // The text of a payload-free case; null for `fail`.
    const LocalizedText* text() const noexcept;

    Case case_;
    std::string failMessage_;
    std::string backEnd_;
};

// Whether a failure is a transfer that was stopped, that timed out, or that
// found no network. Only the transport's own error kinds count: a refused
// connection or an unknown host is a plain failure.
bool isURLCancelled(std::exception_ptr error);
bool isURLTimedOut(std::exception_ptr error);
bool isNotConnectedToInternet(std::exception_ptr error);

// The sentence a user is shown for any failure: the service's own message
// for its error objects, the short text of a transport or decoding error,
// the description of anything else.
std::string localizedDescription(std::exception_ptr error);
// The full text of a failure for the console (what() with its details).
std::string textDescription(std::exception_ptr error);

// What an error toast says for a failure: nothing for the user's own stop
// (a cancelled transfer, a stopped chat), else an AppError's message or the
// failure's description.
std::optional<std::string> toastWording(std::exception_ptr error);

}  // namespace morlane
