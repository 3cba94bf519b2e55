#pragma once

#include <string>
#include <string_view>

#include "foundation/AppError.h"
#include "sync/CloudServerSettings.h"

namespace morlane {

class LocalizedText;

// Why the "Cloud" tab's fields cannot be saved, in words for a toast.
class CloudSettingsFieldsError final : public AppError {
public:
    explicit CloudSettingsFieldsError(const LocalizedText& text) : text_(&text) {}
    std::string message() const override;
    const LocalizedText& text() const { return *text_; }

private:
    const LocalizedText* text_;
};

// The settings the "Cloud" tab's fields give, trimmed; throws
// CloudSettingsFieldsError when they cannot be used. All of host, database and user
// empty is valid: sync is then switched off. An empty port is the default
// one. The host is one name, address or socket folder: a list of hosts or
// a relative path would reach a server the user did not mean.
CloudServerSettings readCloudFields(std::string_view host, std::string_view port,
                                    std::string_view database, std::string_view user);

}  // namespace morlane
