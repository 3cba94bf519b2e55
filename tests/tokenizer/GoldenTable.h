#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tokenizer/Encoding.h"

namespace morlane::test {

// The folder of the ids recorded from the npm package `tiktoken` by
// scripts/tokenizer/make-golden.mjs.
inline std::filesystem::path goldenFolder() {
    const char* data = std::getenv("MORLANE_TEST_DATA");
    return std::filesystem::path(data ? data : "tests/data") / "tokenizer";
}

// The tab-separated fields of each line of `path`.
inline std::vector<std::vector<std::string>> readGoldenRows(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
        if (!line.empty() && line.back() == '\t') fields.emplace_back();  // empty last field
        rows.push_back(fields);
    }
    return rows;
}

// Ids as the golden files write them: "1,2,3".
inline std::string joinIds(const std::vector<Rank>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(ids[i]);
    }
    return out;
}

}  // namespace morlane::test
