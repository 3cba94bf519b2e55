#pragma once

#include <string>

#include "ai-client/ServiceAddress.h"
#include "foundation/AppError.h"

namespace morlane {

// Why the key panes refuse what was typed, checked in this order.
class SettingOpenAPIKeyError final : public AppError {
public:
    enum class Kind { emptyAPIKey, resourceName, resourceNameNotALabel, apiVersion, deployNames };

    explicit SettingOpenAPIKeyError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    std::string message() const override;
    bool operator==(const SettingOpenAPIKeyError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// An API host that is no address the client could use.
class HostFieldError final : public AppError {
public:
    HostFieldError(ServiceAddress::Problem problem, std::string detail)
        : problem_(problem), detail_(std::move(detail)) {}
    ServiceAddress::Problem problem() const { return problem_; }
    std::string message() const override;

private:
    ServiceAddress::Problem problem_;
    std::string detail_;
};

}  // namespace morlane
