#pragma once

#include "engine/Toaster.h"

namespace morlane {

// Shows toasts as console lines, until the toast view exists: the kind, the
// title and the subtitle.
class ConsoleToaster final : public Toaster {
public:
    void show(const Toast& toast) override;
    void showError(std::exception_ptr error) override;
};

}  // namespace morlane
