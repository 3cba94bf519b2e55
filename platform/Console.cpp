/*
 * Writes the text and its line end under one lock, then flushes so the line does not linger in the
 * buffer.
 */
#include "platform/Console.h"

#include <cstdio>
#include <mutex>

namespace morlane {

void consoleLine(std::string_view text) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace morlane
