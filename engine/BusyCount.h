#pragma once

#include "platform/Published.h"

namespace morlane {

// A published flag that stays true while any of several overlapping
// operations runs: each one begins and ends once, and only the end of the
// last one lowers the flag. Used on the main thread.
class BusyCount {
public:
    explicit BusyCount(Published<bool>& flag) : flag_(flag) {}

    void begin() {
        if (count_++ == 0) flag_.set(true);
    }
    void end() {
        if (count_ > 0 && --count_ == 0) flag_.set(false);
    }

private:
    Published<bool>& flag_;
    int count_ = 0;
};

}  // namespace morlane
