#pragma once

#include <exception>
#include <vector>

#include "foundation/Toaster.h"

namespace morlane::test {

// Keeps every toast it is asked to show, and every error, in order.
class RecordingToaster final : public Toaster {
public:
    void show(const Toast& toast) override { shown.push_back(toast); }
    void showError(std::exception_ptr error) override { errors.push_back(error); }

    std::vector<Toast> shown;
    std::vector<std::exception_ptr> errors;
};

}  // namespace morlane::test
