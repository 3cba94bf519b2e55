#define PCRE2_CODE_UNIT_WIDTH 8
#include "tokenizer/SplitPattern.h"

#include <pcre2.h>

#include <new>

#include "tokenizer/TokenizerError.h"

namespace morlane {

struct SplitPattern::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

namespace {

// The split patterns capture nothing, so one pair of offsets is all a match
// needs. Counting runs on whichever thread asks, so each thread keeps its own
// match data instead of sharing scratch space.
struct ThreadMatchData {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    ~ThreadMatchData() { pcre2_match_data_free(data); }
};

thread_local ThreadMatchData threadMatchData;

}  // namespace

SplitPattern::SplitPattern(const std::string& pattern) : code_(std::make_unique<Code>()) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    code_->code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK, &error, &errorOffset, nullptr);
    if (!code_->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw TokenizerError(TokenizerError::Code::badPattern,
                             std::string(reinterpret_cast<const char*>(message)) + " at offset " +
                                 std::to_string(errorOffset));
    }
    // JIT is an optimisation only: where it is unavailable the interpreter
    // gives the same matches.
    jit_ = pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE) == 0;
}

SplitPattern::~SplitPattern() = default;

bool SplitPattern::nextMatch(std::string_view text, std::size_t& start, std::size_t& end) const {
    pcre2_match_data* data = threadMatchData.data;
    if (!data) throw std::bad_alloc();
    // The text was validated (or repaired) before splitting, so PCRE2 need not
    // check it again on every call.
    int rc = jit_ ? pcre2_jit_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                    text.size(), start, PCRE2_NO_UTF_CHECK, data, nullptr)
                  : pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                start, PCRE2_NO_UTF_CHECK, data, nullptr);
    if (rc < 0) return false;
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    if (ovector[1] <= ovector[0]) return false;  // no split pattern matches empty
    start = ovector[0];
    end = ovector[1];
    return true;
}

}  // namespace morlane
