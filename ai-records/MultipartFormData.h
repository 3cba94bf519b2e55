#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Bytes.h"

namespace morlane {

// One field of a multipart/form-data body.
struct MultipartFormDataEntry {
    struct File {
        std::string paramName;
        std::string fileName;
        Bytes fileData;
        std::string contentType;
        bool operator==(const File&) const = default;
    };

    // A plain field's value: a text, a number or an enumeration's case name
    // (given as text). A field without value is left out of the body.
    using Value = std::variant<std::string, double, std::int64_t>;

    struct String {
        std::string paramName;
        std::optional<Value> value;
        bool operator==(const String&) const = default;
    };

    std::variant<File, String> entry;

    static MultipartFormDataEntry file(std::string paramName, std::string fileName, Bytes fileData,
                                       std::string contentType) {
        return {File{std::move(paramName), std::move(fileName), std::move(fileData),
                     std::move(contentType)}};
    }
    static MultipartFormDataEntry string(std::string paramName, std::optional<Value> value) {
        return {String{std::move(paramName), std::move(value)}};
    }

    bool operator==(const MultipartFormDataEntry&) const = default;
};

// A file entry whose bytes stay where they are: an upload of many megabytes
// is laid out without first being copied into an entry.
struct MultipartFileView {
    std::string_view paramName;
    std::string_view fileName;
    std::span<const std::uint8_t> fileData;
    std::string_view contentType;
};

// Lays out the entries of one body, byte by byte. Building never fails. The
// body is sized before it is filled, so it is never moved while it grows.
class MultipartFormDataBodyBuilder {
public:
    MultipartFormDataBodyBuilder(std::string boundary, std::vector<MultipartFormDataEntry> entries)
        : boundary_(std::move(boundary)), entries_(std::move(entries)) {}

    const std::string& boundary() const { return boundary_; }
    const std::vector<MultipartFormDataEntry>& entries() const { return entries_; }

    Bytes build() const;
    // The body with `file` as its first entry, before the builder's own: the
    // same bytes as building with that file as an entry.
    Bytes build(const MultipartFileView& file) const;
    // The same body as `build(file)`, laid out in the buffer that holds the
    // file's bytes (`fileData`, which `file.fileData` is not read for): the
    // bytes move up to make room for the headers, so an upload never holds a
    // second copy. Room the buffer already has past its end spares a move
    // into a larger one.
    Bytes build(const MultipartFileView& file, Bytes&& fileData) const;

    // The text form of a plain field's value: texts unchanged, integers in
    // decimal, doubles in the shortest form that reads back, always with a
    // fraction ("1.0", "0.5").
    static std::string valueText(const MultipartFormDataEntry::Value& value);

private:
    // Hands every piece of the body, in order, to `out`.
    template <class Out>
    void layOut(const MultipartFileView* first, Out&& out) const;
    Bytes buildFrom(const MultipartFileView* first) const;

    std::string boundary_;
    std::vector<MultipartFormDataEntry> entries_;
};

// A record sent as a multipart body: given the boundary, it returns the whole
// body that a builder makes from its entries.
template <class T>
concept MultipartFormDataBodyEncodable = requires(const T& record, const std::string& boundary) {
    { record.multipartEntries(boundary) } -> std::same_as<Bytes>;
};

}  // namespace morlane
