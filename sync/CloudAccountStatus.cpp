#include "sync/CloudAccountStatus.h"

#include "foundation/LocalizedText.h"

namespace morlane {

namespace {

const LocalizedText& textOf(CloudAccountStatus::State state) {
    switch (state) {
        case CloudAccountStatus::State::notConfigured:
            return LocalizedText::cloudNotConfigured;
        case CloudAccountStatus::State::checking:
            return LocalizedText::cloudChecking;
        case CloudAccountStatus::State::available:
            return LocalizedText::cloudAvailable;
        case CloudAccountStatus::State::unreachable:
            return LocalizedText::cloudUnreachable;
        case CloudAccountStatus::State::authentication:
            return LocalizedText::cloudAuthentication;
        case CloudAccountStatus::State::schema:
            return LocalizedText::cloudSchema;
        case CloudAccountStatus::State::server:
            return LocalizedText::cloudServer;
    }
    return LocalizedText::cloudServer;
}

}  // namespace

std::string describe(const CloudAccountStatus& status) {
    std::string line = textOf(status.state);
    if (!status.detail.empty()) line += ": " + status.detail;
    return line;
}

}  // namespace morlane
