#pragma once

#include <exception>
#include <mutex>
#include <optional>

#include "ai-client/Result.h"
#include "ai-records/ChatStreamResult.h"

namespace morlane {

// The chunks of one streamed reply between the transport's thread and the
// main thread. A fast server sends thousands of chunks a second; handling
// each on the main thread (a text append, a token count, a redraw) freezes
// the program. The transport adds every chunk here, joined with those not
// yet taken, and the main thread takes what has gathered at most once a
// frame.
//
// `add` says when the main thread must be woken: when it was idle (its last
// take found nothing), and at a failure, which ends the reply at once. While
// the main thread takes again every frame, later chunks wake nothing.
class ReplyChunkJoin {
public:
    // What arrived since the last take: the chunks joined into one, and the
    // failure that ended the stream, after them.
    struct Batch {
        std::optional<ChatStreamResult> joined;
        std::exception_ptr failure;
        bool empty() const { return !joined && !failure; }
    };

    // Any thread. True when the main thread is to be woken to take.
    [[nodiscard]] bool add(Result<ChatStreamResult> result);

    // Main thread. Everything added since the last take. An empty take lets
    // the next add wake the main thread again.
    Batch take();

    // Appends `chunk` to `joined` so that applying the joined chunk leaves a
    // reply as applying both one after the other would: a choice continuing
    // the last one (same index, no new role or function data, the last not
    // finished) extends its text; any other is kept as a choice of its own.
    static void join(ChatStreamResult& joined, ChatStreamResult chunk);

private:
    std::mutex mutex_;
    Batch pending_;
    // The main thread has been woken, or takes again at its next frame.
    bool awake_ = false;
    // A failure was added: nothing after it counts.
    bool failed_ = false;
};

}  // namespace morlane
