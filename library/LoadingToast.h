#pragma once

class QWidget;

namespace morlane {

class Toast;

// One view's waiting toast on the shared toast. Lowering the flag takes
// down the waiting toast this view put up, and never a message shown since
// (an upload's result, a refused save).
class LoadingToast {
public:
    explicit LoadingToast(Toast& toast) : toast_(toast) {}

    void set(bool loading, QWidget* over);

private:
    Toast& toast_;
    bool up_ = false;
};

}  // namespace morlane
