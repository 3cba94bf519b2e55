/*
 * Makes icon errors from a kind and a message, either the caller's own or a localized text that is
 * read when the error is made.
 */
#include "sync/MorlaneIconError.h"

#include <utility>

#include "ui-kit/core/LocalizedText.h"

namespace morlane {

MorlaneIconError::MorlaneIconError(Kind kind, std::string message)
    : kind_(kind), message_(std::move(message)) {}

MorlaneIconError MorlaneIconError::fail(std::string message) {
    return MorlaneIconError(Kind::fail, std::move(message));
}

MorlaneIconError MorlaneIconError::fileDoesNotExist() {
    return MorlaneIconError(Kind::fileDoesNotExist, LocalizedText::iconFileUnreadable.value());
}

}  // namespace morlane
