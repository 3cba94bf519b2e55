/*
 * Gathers streamed chunks under a lock until they are taken as one batch. Adding merges a chunk
 * into the pending one and reports whether the taker must be woken; taking empties the batch, and
 * only a take that finds nothing re-arms that wake.
 */
#include "engine/ReplyChunkJoin.h"

#include <utility>

namespace morlane {

namespace {

using Choice = ChatStreamResult::Choice;

// The test is lopsided on purpose: the last choice may carry a role, as an opening chunk can,
// while the next may only omit or repeat it.
bool continues(const Choice& last, const Choice& next) {
    return last.index == next.index && !last.finishReason &&
           (!next.delta.role || next.delta.role == last.delta.role) && !next.delta.name &&
           !next.delta.functionCall && !last.delta.name && !last.delta.functionCall;
}

}  // namespace

bool ReplyChunkJoin::add(Result<ChatStreamResult> result) {
    std::lock_guard lock(mutex_);
    // Nothing after a failure counts: the reply has ended there.
    if (failed_) return false;
    // Chunks already joined stay pending beside the failure, so the next take delivers both.
    if (!result.isSuccess()) {
        failed_ = true;
        pending_.failure = result.error();
        awake_ = true;
        return true;
    }
    ChatStreamResult chunk = std::move(result).value();
    if (pending_.joined) {
        join(*pending_.joined, std::move(chunk));
    } else {
        pending_.joined = std::move(chunk);
    }
    // True only for the add that finds the flag down: of two adds in a row after an empty take,
    // the first gives true and the second false.
    return !std::exchange(awake_, true);
}

ReplyChunkJoin::Batch ReplyChunkJoin::take() {
    std::lock_guard lock(mutex_);
    // Moving alone would leave the optional engaged, so the exchange puts a fresh batch in its
    // place.
    Batch taken = std::exchange(pending_, {});
    if (taken.empty()) awake_ = false;
    return taken;
}

void ReplyChunkJoin::join(ChatStreamResult& joined, ChatStreamResult chunk) {
    // A new message, should the reply's placeholder have gone, takes the id
    // and date of the first chunk with something to apply.
    if (joined.choices.empty()) {
        joined.id = std::move(chunk.id);
        joined.created = chunk.created;
    }
    for (auto& choice : chunk.choices) {
        // Only the last choice is compared, which keeps arrival order: indexes 0, 1, 0 stay three
        // choices.
        if (joined.choices.empty() || !continues(joined.choices.back(), choice)) {
            joined.choices.push_back(std::move(choice));
            continue;
        }
        Choice& last = joined.choices.back();
        if (choice.delta.content) {
            if (last.delta.content) {
                *last.delta.content += *choice.delta.content;
            } else {
                last.delta.content = std::move(choice.delta.content);
            }
        }
        // Overwriting loses nothing, since continues() requires the last choice to have no finish
        // reason yet.
        last.finishReason = std::move(choice.finishReason);
    }
}

}  // namespace morlane
