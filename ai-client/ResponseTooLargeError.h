#pragma once

#include <cstddef>
#include <stdexcept>

namespace morlane {

// An answer whose body grew past what its request allows (counted after the
// transfer's decompression): the transfer was stopped there, so a small
// compressed body cannot unfold into gigabytes in memory.
class ResponseTooLargeError : public std::runtime_error {
public:
    explicit ResponseTooLargeError(std::size_t limit);

    // The most bytes the answer was allowed.
    std::size_t limit() const noexcept { return limit_; }

private:
    std::size_t limit_;
};

}  // namespace morlane
