#define PCRE2_CODE_UNIT_WIDTH 8
#include "tokenizer/SplitPattern.h"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "tokenizer/NewerLettersAndNumbers.h"
#include "tokenizer/PieceBoundary.h"
#include "tokenizer/TokenizerError.h"

namespace morlane {

struct SplitPattern::Code {
    explicit Code(const std::string& pattern);
    ~Code() {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    bool jit = false;
};

namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The letters and numbers together, in order, for a binary search.
constexpr auto kNewerRanges = [] {
#define MORLANE_RANGE(first, last) CodePointRange{0x##first, 0x##last},
    std::array ranges = {MORLANE_NEWER_LETTERS(MORLANE_RANGE) MORLANE_NEWER_NUMBERS(MORLANE_RANGE)};
#undef MORLANE_RANGE
    std::sort(ranges.begin(), ranges.end(),
              [](CodePointRange a, CodePointRange b) { return a.first < b.first; });
    return ranges;
}();

// The scan below decodes only 3-byte sequences of U+1C80..U+1CBF (E1 B2) and
// U+A7C0..U+A7FF (EA 9F), and 4-byte ones led by F0 (U+10000..U+3FFFF); a
// range outside those would go unseen.
constexpr bool scanSeesEveryRange() {
    for (std::size_t i = 0; i < kNewerRanges.size(); ++i) {
        const auto [first, last] = kNewerRanges[i];
        if (first > last || (i > 0 && first <= kNewerRanges[i - 1].last)) return false;
        const bool seen = (first >= 0x1C80 && last <= 0x1CBF) ||
                          (first >= 0xA7C0 && last <= 0xA7FF) ||
                          (first >= 0x10000 && last <= 0x3FFFF);
        if (!seen) return false;
    }
    return true;
}
static_assert(scanSeesEveryRange());

bool isNewerLetterOrNumber(char32_t c) {
    auto after = std::upper_bound(kNewerRanges.begin(), kNewerRanges.end(), c,
                                  [](char32_t value, CodePointRange r) { return value < r.first; });
    return after != kNewerRanges.begin() && c <= (after - 1)->last;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The split patterns capture nothing, so one pair of offsets is all a match
// needs. Counting runs on whichever thread asks, so each thread keeps its own
// match data instead of sharing scratch space.
struct ThreadMatchData {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    ~ThreadMatchData() { pcre2_match_data_free(data); }
};

thread_local ThreadMatchData threadMatchData;

}  // namespace

namespace {

// The offset of the first newer letter or number at or after `from`, a
// character boundary, or the text's size where there is none.
std::size_t findNewerLetterOrNumber(std::string_view text, std::size_t from) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = from;
    while (i < size) {
        // ASCII eight bytes at a time: most text is mostly ASCII.
        if (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        if (lead == 0xF0) {
            // F0 80..8F would be an overlong form of a shorter sequence.
            if (size - i >= 4 && bytes[i + 1] >= 0x90 && isContinuation(bytes[i + 1]) &&
                isContinuation(bytes[i + 2]) && isContinuation(bytes[i + 3])) {
                const char32_t c = (char32_t{bytes[i + 1]} & 0x3F) << 12 |
                                   (char32_t{bytes[i + 2]} & 0x3F) << 6 | (bytes[i + 3] & 0x3F);
                if (isNewerLetterOrNumber(c)) return i;
                i += 4;
                continue;
            }
        } else if ((lead == 0xE1 || lead == 0xEA) && size - i >= 3) {
            const unsigned char second = lead == 0xE1 ? 0xB2 : 0x9F;
            if (bytes[i + 1] == second && isContinuation(bytes[i + 2])) {
                const char32_t c = (char32_t{lead} & 0x0F) << 12 | (char32_t{second} & 0x3F) << 6 |
                                   (bytes[i + 2] & 0x3F);
                if (isNewerLetterOrNumber(c)) return i;
            }
        }
        ++i;
    }
    return size;
}

}  // namespace

bool holdsNewerLetterOrNumber(std::string_view text) {
    return findNewerLetterOrNumber(text, 0) < text.size();
}

SplitPattern::Stretch SplitPattern::longStretch(std::string_view text, std::size_t from) {
    const std::size_t found = findNewerLetterOrNumber(text, from);
    if (found == text.size()) return {found, found};
    // `from` is the start of the text or a point no piece reaches across.
    std::size_t begin = found;
    while (begin > from && !endsPieceAt(text, begin)) --begin;
    // The character found is none of those a point can follow.
    std::size_t end = found + 1;
    while (end < text.size() && !endsPieceAt(text, end)) ++end;
    return {begin, end};
}

SplitPattern::Code::Code(const std::string& pattern) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                         PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK, &error, &errorOffset, nullptr);
    if (!code) {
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
    context = pcre2_match_context_create(nullptr);
    if (!context) {
        pcre2_code_free(code);
        throw std::bad_alloc();
    }
    pcre2_set_match_limit(context, UINT32_MAX);
    pcre2_set_depth_limit(context, UINT32_MAX);
    pcre2_set_heap_limit(context, UINT32_MAX);
    // JIT is an optimisation only: where it is unavailable the interpreter
    // gives the same matches.
    jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
}

SplitPattern::SplitPattern(const std::string& pattern) : code_(std::make_unique<Code>(pattern)) {}

SplitPattern::SplitPattern(const std::string& pattern, const std::string& plainPattern)
    : code_(std::make_unique<Code>(pattern)), plain_(std::make_unique<Code>(plainPattern)) {}

SplitPattern::~SplitPattern() = default;

bool SplitPattern::usesJit() const {
    return code_->jit && (!plain_ || plain_->jit);
}

bool SplitPattern::nextMatch(const Code& code, std::string_view text, std::size_t& start,
                             std::size_t& end) {
    pcre2_match_data* data = threadMatchData.data;
    if (!data) throw std::bad_alloc();
    // The text was validated (or repaired) before splitting, so PCRE2 need not
    // check it again on every call.
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int rc = PCRE2_ERROR_JIT_STACKLIMIT;
    if (code.jit) {
        rc = pcre2_jit_match(code.code, subject, text.size(), start, PCRE2_NO_UTF_CHECK, data,
                             code.context);
    }
    // The interpreter keeps its backtracking on the heap, where the JIT's
    // small fixed stack ran out.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        rc = pcre2_match(code.code, subject, text.size(), start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT,
                         data, code.context);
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
