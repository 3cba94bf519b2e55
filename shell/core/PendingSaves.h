#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/Cancellable.h"

namespace morlane {

// Saves that wait on a timer and must not be lost when the program quits:
// a reply stored half a second after it ended, a font size stored a second
// after the last change. The owner of such a timer registers its save here
// when it arms the timer and cancels the handle when the timer has run; at
// quit `saveAll` runs what is still waiting, once each, in the order it was
// registered. Main thread.
class PendingSaves {
public:
    PendingSaves();
    ~PendingSaves();
    PendingSaves(const PendingSaves&) = delete;
    PendingSaves& operator=(const PendingSaves&) = delete;

    // The handle forgets the save when cancelled or destroyed.
    [[nodiscard]] Cancellable add(std::function<void()> save);

    // Runs every waiting save and forgets them. A save registered by a save
    // runs too.
    void saveAll();

    bool empty() const;

private:
    struct Entries {
        std::uint64_t next = 0;
        std::map<std::uint64_t, std::function<void()>> saves;
    };
    std::shared_ptr<Entries> entries_;
};

}  // namespace morlane
