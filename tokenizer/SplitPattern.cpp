#define PCRE2_CODE_UNIT_WIDTH 8
#include "tokenizer/SplitPattern.h"

#include <pcre2.h>

#include <cstdint>
#include <new>
#include <stdexcept>

#include "tokenizer/TokenizerError.h"

namespace morlane {

struct SplitPattern::Code {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    ~Code() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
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
    // The default limits stop a match after ten million steps. Branches such
    // as \s*[\r\n]+ step back through a whole run of blanks before giving up,
    // so a pasted text with megabytes of blanks reaches that limit, and text
    // past it would go uncounted. The work per match stays linear in the run.
    code_->context = pcre2_match_context_create(nullptr);
    if (!code_->context) throw std::bad_alloc();
    pcre2_set_match_limit(code_->context, UINT32_MAX);
    pcre2_set_depth_limit(code_->context, UINT32_MAX);
    pcre2_set_heap_limit(code_->context, UINT32_MAX);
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
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int rc = PCRE2_ERROR_JIT_STACKLIMIT;
    if (jit_) {
        rc = pcre2_jit_match(code_->code, subject, text.size(), start, PCRE2_NO_UTF_CHECK, data,
                             code_->context);
    }
    // The interpreter keeps its backtracking on the heap, where the JIT's
    // small fixed stack ran out.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        rc = pcre2_match(code_->code, subject, text.size(), start,
                         PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, data, code_->context);
    }
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) {
        // Only running out of memory gets here; stopping short would return
        // a count that looks right and is not.
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(rc, message, sizeof message);
        throw std::runtime_error("splitting text failed: " +
                                 std::string(reinterpret_cast<const char*>(message)));
    }
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    if (ovector[1] <= ovector[0]) return false;  // no split pattern matches empty
    start = ovector[0];
    end = ovector[1];
    return true;
}

}  // namespace morlane
