/*
 * Turns a sync status into one line of text for the user. Each state has a constant localized
 * text, which textOf selects and describe extends with the status's detail.
 */
#include "sync/CloudAccountStatus.h"

#include "foundation/LocalizedText.h"

namespace morlane {

namespace {

// constinit guarantees that these texts are set up at compile time, so they do not depend on the
// initialization order of other globals.
constinit const LocalizedText notConfigured{"cloud_not_configured", "Cloud sync is not set up"};
constinit const LocalizedText checking{"cloud_checking", "Connecting to the cloud database…"};
constinit const LocalizedText available{"cloud_available", "Connected"};
constinit const LocalizedText unreachable{"cloud_unreachable",
                                          "The cloud database cannot be reached"};
constinit const LocalizedText authentication{"cloud_authentication",
                                             "The user name or password was refused"};
constinit const LocalizedText schema{"cloud_schema", "The cloud database is not prepared"};
constinit const LocalizedText server{"cloud_server", "The cloud database refused the connection"};

const LocalizedText& textOf(CloudAccountStatus::State state) {
    switch (state) {
        case CloudAccountStatus::State::notConfigured:
            return notConfigured;
        case CloudAccountStatus::State::checking:
            return checking;
        case CloudAccountStatus::State::available:
            return available;
        case CloudAccountStatus::State::unreachable:
            return unreachable;
        case CloudAccountStatus::State::authentication:
            return authentication;
        case CloudAccountStatus::State::schema:
            return schema;
        case CloudAccountStatus::State::server:
            return server;
    }
    // A value outside the enumeration reads as the general refusal.
    return server;
}

}  // namespace

std::string describe(const CloudAccountStatus& status) {
    std::string line = textOf(status.state);
    // With the English text, unreachable and the detail "timed out" give "The cloud database
    // cannot be reached: timed out". The detail is added in any state, available included.
    if (!status.detail.empty()) line += ": " + status.detail;
    return line;
}

}  // namespace morlane
