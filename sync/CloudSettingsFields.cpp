/*
 * Checks the four texts typed for the cloud server and builds settings from them, or throws an
 * error holding the localized text to show. Everything is trimmed before it is judged, so a field
 * of blanks counts as empty.
 */
#include "sync/CloudSettingsFields.h"

#include <algorithm>
#include <charconv>

#include "foundation/LocalizedText.h"

namespace morlane {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool isOneHost(const std::string& host) {
    const bool unusable = std::any_of(host.begin(), host.end(), [](char c) {
        // Without the cast, the bytes of non-ASCII letters are negative where char is signed and
        // would pass for control characters.
        return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == 0x7f;
    });
    // A folder is taken from "/" on; "run/postgresql" would be looked up as
    // a host name.
    const bool relativePath = !host.starts_with('/') && host.find('/') != std::string::npos;
    return !unusable && !relativePath;
}

std::int64_t portFrom(const std::string& text) {
    if (text.empty()) return CloudServerSettings::defaultPort;
    std::int64_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that is no digit, so "5432x" parses but fails the
    // end check. A number too large for 64 bits sets the error instead.
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        throw CloudSettingsFieldsError(LocalizedText::cloudPortInvalid);
    return port;
}

}  // namespace

std::string CloudSettingsFieldsError::message() const {
    return text_->value();
}

CloudServerSettings readCloudFields(std::string_view host, std::string_view port,
                                    std::string_view database, std::string_view user) {
    // The port is parsed here, before the other fields are checked, so a bad port is reported
    // first even if the host is missing.
    CloudServerSettings settings{trimmed(host), portFrom(trimmed(port)), trimmed(database),
                                 trimmed(user)};
    // Counts the filled fields: 0 means sync is off, 3 is complete, and a host alone gives 1 and
    // is refused.
    const int given = !settings.host.empty() + !settings.database.empty() + !settings.user.empty();
    if (given != 0 && given != 3) throw CloudSettingsFieldsError(LocalizedText::cloudFieldsMissing);
    if (given == 3 && !isOneHost(settings.host))
        throw CloudSettingsFieldsError(LocalizedText::cloudHostInvalid);
    return settings;
}

}  // namespace morlane
