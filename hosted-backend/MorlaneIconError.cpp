#include "hosted-backend/MorlaneIconError.h"

#include <utility>

#include "foundation/LocalizedText.h"

namespace morlane {

MorlaneIconError::MorlaneIconError(Kind kind, std::string message)
    : kind_(kind), message_(std::move(message)) {}

MorlaneIconError MorlaneIconError::fail(std::string message) {
    return MorlaneIconError(Kind::fail, std::move(message));
}

MorlaneIconError MorlaneIconError::fileDoesNotExist() {
    // The picker's word for a file that is no readable picture: there is no
    // picture at the address chosen.
    return MorlaneIconError(Kind::fileDoesNotExist, LocalizedText::urlNotImage.value());
}

}  // namespace morlane
