#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "ai-client/URLRequest.h"
#include "ai-records/JsonCodec.h"
#include "tests/support/TempDir.h"

namespace morlane::test {

// Runs an independent multipart parser (Python's e-mail package) over a
// request's body and returns its findings: "multipart", "boundary",
// "defects", "epilogue" and "parts" with each part's "name", "filename",
// "contentType", "headers" and "payloadHex".
inline Json parseMultipartIndependently(const URLRequest& request) {
    TempDir dir;
    const auto path = dir / "body.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(request.body->data()),
               static_cast<std::streamsize>(request.body->size()));
    const std::string command = std::string("python3 '") + MORLANE_MULTIPART_PARSER + "' '" +
                                *request.value("Content-Type") + "' '" + path.string() + "'";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run the parser");
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    return parseJson(output);
}

inline std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace morlane::test
