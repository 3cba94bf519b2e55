#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace morlane {

// Where in a JSON document a coding step is: keys and array indexes from the
// root. Elements are views of static keys or of the document being decoded,
// so keeping the path costs nothing until an error copies it out.
class CodingPath {
public:
    struct Element {
        std::string_view key;
        std::size_t index = 0;
        bool isIndex = false;
    };

    void push(std::string_view key) { elements_.push_back({key, 0, false}); }
    void push(std::size_t index) { elements_.push_back({{}, index, true}); }
    void pop() { elements_.pop_back(); }

    // Owned copies, for error values that outlive the document.
    std::vector<std::string> components() const;

private:
    std::vector<Element> elements_;
};

// Pushes a path element for the lifetime of a scope.
class PathScope {
public:
    template <class K>
    PathScope(CodingPath& path, K element) : path_(path) {
        path_.push(element);
    }
    ~PathScope() { path_.pop(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    CodingPath& path_;
};

// A value that could not be decoded. The kinds follow the platform decoder the
// rest of the system expects: a missing key, a null where a value is required,
// a value of the wrong JSON type, and data that is of the right type but wrong.
class DecodingError : public std::exception {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, std::vector<std::string> codingPath, std::string debugDescription);

    Kind kind() const noexcept { return kind_; }
    const std::vector<std::string>& codingPath() const noexcept { return codingPath_; }
    const std::string& debugDescription() const noexcept { return debugDescription_; }

    // The short text shown to users.
    std::string localizedDescription() const;
    // The path, the kind and the debug description, for logs and tests.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Kind kind_;
    std::vector<std::string> codingPath_;
    std::string debugDescription_;
    std::string what_;
};

// A value that cannot be written as JSON (a double that is not finite).
class EncodingError : public std::exception {
public:
    EncodingError(std::vector<std::string> codingPath, std::string debugDescription);

    const std::vector<std::string>& codingPath() const noexcept { return codingPath_; }
    const std::string& debugDescription() const noexcept { return debugDescription_; }
    std::string localizedDescription() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::vector<std::string> codingPath_;
    std::string debugDescription_;
    std::string what_;
};

}  // namespace morlane
