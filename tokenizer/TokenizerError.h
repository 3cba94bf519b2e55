#pragma once

#include <stdexcept>
#include <string>

namespace morlane {

// Why an encoding could not be made ready: its rank file is missing or
// unreadable, is not the file it claims to be, or cannot be parsed, or its
// split pattern does not compile.
class TokenizerError : public std::runtime_error {
public:
    enum class Code { fileUnreadable, checksumMismatch, malformedFile, badPattern };

    TokenizerError(Code code, const std::string& what) : std::runtime_error(what), code_(code) {}

    Code code() const noexcept { return code_; }

private:
    Code code_;
};

}  // namespace morlane
