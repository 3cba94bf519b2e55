#include "engine/ReplyTokenCount.h"

namespace morlane {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool ReplyTokenCount::endsPieceAt(std::string_view text, std::size_t index) {
    return index > 0 && index < text.size() && isAsciiLetter(text[index - 1]) &&
           (text[index] == ' ' || text[index] == '\n');
}

bool ReplyTokenCount::extendsCommitted(std::string_view text) const {
    return committedLength_ == 0 || endsPieceAt(text, committedLength_);
}

std::int64_t ReplyTokenCount::update(std::string_view text) {
    if (!counter_.isReady()) return 0;
    if (!extendsCommitted(text)) {
        committedLength_ = 0;
        committedCount_ = 0;
    }
    // The last piece end in the uncounted tail, searched from the end so the
    // search stops within the newest chunk in ordinary text.
    std::size_t split = 0;
    for (std::size_t i = text.size(); i-- > committedLength_ + 1;) {
        if (endsPieceAt(text, i)) {
            split = i;
            break;
        }
    }
    if (split > committedLength_) {
        committedCount_ += counter_.count(text.substr(committedLength_, split - committedLength_));
        committedLength_ = split;
    }
    return committedCount_ + counter_.count(text.substr(committedLength_));
}

}  // namespace morlane
