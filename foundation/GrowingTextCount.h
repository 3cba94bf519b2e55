#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace morlane {

// A count over a text that grows at its end, as a streamed reply does, kept
// without reading the whole text again at every step: counting a long reply
// whole at every frame makes it quadratic. `settlesAt(text, offset)` says
// that nothing after `offset` can change the count of what comes before it;
// the text up to the last such offset is counted once, and each update
// counts only what follows. The total is the whole text's at every step. A
// text that does not continue the one counted before is counted afresh.
class GrowingTextCount {
public:
    using Count = std::function<std::int64_t(std::string_view)>;
    using SettlesAt = std::function<bool(std::string_view text, std::size_t offset)>;

    GrowingTextCount(SettlesAt settlesAt, Count count)
        : settlesAt_(std::move(settlesAt)), count_(std::move(count)) {}

    std::int64_t update(std::string_view text);

private:
    SettlesAt settlesAt_;
    Count count_;
    std::string settled_;  // the counted text up to its last settled offset
    std::int64_t settledCount_ = 0;
};

}  // namespace morlane
