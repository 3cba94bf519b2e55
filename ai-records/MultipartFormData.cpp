/*
 * Turns form fields and files into the bytes of a multipart/form-data body. `layOut` hands the
 * body piece by piece to a callback, and the builds differ in what that callback does: count
 * sizes, append to a buffer, or sort the pieces into those before and after the file's bytes. The
 * counting and the filling run must yield the same pieces, or the reserved size would not match
 * the body.
 */
#include "ai-records/MultipartFormData.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/Utf8.h"

namespace morlane {

namespace {

// Names go between quote marks in a header line; a quote, CR or LF in them
// would end the parameter or the header early and let a file name write
// headers of its own. RFC 7578 sends them percent-encoded.
std::string headerParameter(std::string_view text) {
    std::string out;
    // A first estimate, since an escaped character grows from one byte to three: `a"b` becomes
    // `a%22b`.
    out.reserve(text.size());
    for (const char c : toValidUtf8(text)) {
        switch (c) {
            case '"':
                out += "%22";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string MultipartFormDataBodyBuilder::valueText(const MultipartFormDataEntry::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return toValidUtf8(*text);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
    const double number = std::get<double>(value);
    // Handled before the fraction check below, which would turn these into "nan.0" and "inf.0".
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    // The shortest form of a double takes at most 24 characters, so the conversion can't run out
    // of room and its error code is not looked at.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    std::string text(buffer, result.ptr);
    // An exponent already marks a double: 3 becomes "3.0", while 1e30 stays "1e+30".
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Some pieces view temporaries, such as an escaped name, so `out` must use or copy a piece before
// it returns.
template <class Out>
void MultipartFormDataBodyBuilder::layOut(const MultipartFileView* first, Out&& out) const {
    const std::string boundary = toValidUtf8(boundary_);
    const auto opening = [&](std::string_view paramName) {
        out("--");
        out(boundary);
        out("\r\nContent-Disposition: form-data; name=\"");
        out(headerParameter(paramName));
        out("\"");
    };
    const auto file = [&](const MultipartFileView& view) {
        opening(view.paramName);
        out("; filename=\"");
        out(headerParameter(view.fileName));
        out("\"\r\nContent-Type: ");
        out(headerParameter(view.contentType));
        out("\r\n\r\n");
        out(std::string_view(reinterpret_cast<const char*>(view.fileData.data()),
                             view.fileData.size()));
        out("\r\n");
    };
    if (first) file(*first);
    for (const auto& entry : entries_) {
        if (const auto* f = std::get_if<MultipartFormDataEntry::File>(&entry.entry)) {
            file({f->paramName, f->fileName, f->fileData, f->contentType});
        } else {
            const auto& field = std::get<MultipartFormDataEntry::String>(entry.entry);
            // Has to come before `opening`, or a field without value would leave a part with no
            // end. An empty text is a value and does get a part.
            if (!field.value) continue;
            opening(field.paramName);
            out("\r\n\r\n");
            out(valueText(*field.value));
            out("\r\n");
        }
    }
    // Written even when no part came before: with boundary "b" such a body is just "--b--" and a
    // line end.
    out("--");
    out(boundary);
    out("--\r\n");
}

Bytes MultipartFormDataBodyBuilder::buildFrom(const MultipartFileView* first) const {
    std::size_t size = 0;
    layOut(first, [&](std::string_view piece) { size += piece.size(); });
    Bytes body;
    body.reserve(size);
    layOut(first, [&](std::string_view piece) { append(body, piece); });
    return body;
}

Bytes MultipartFormDataBodyBuilder::build() const {
    return buildFrom(nullptr);
}

Bytes MultipartFormDataBodyBuilder::build(const MultipartFileView& file) const {
    return buildFrom(&file);
}

Bytes MultipartFormDataBodyBuilder::build(const MultipartFileView& file, Bytes&& fileData) const {
    // Laid out once around a stand-in for the bytes, whose piece is known by
    // its address: what comes before the bytes and what comes after.
    static const std::uint8_t standIn = 0;
    MultipartFileView placed = file;
    placed.fileData = {&standIn, 1};
    std::string before, after;
    bool passed = false;
    layOut(&placed, [&](std::string_view piece) {
        // Compares addresses, not contents, so a file entry of the builder that holds a single
        // zero byte still goes into `after`.
        if (piece.data() == reinterpret_cast<const char*>(&standIn)) {
            passed = true;
            return;
        }
        (passed ? after : before) += piece;
    });
    Bytes body = std::move(fileData);
    const std::size_t size = body.size();
    body.resize(before.size() + size + after.size());
    // With 100 bytes before, 1000 in the file and 50 after, the buffer grows to 1150 and the file
    // moves from offset 0 to 100. The ranges overlap, hence `memmove`, and the move must precede
    // the header copy, which overwrites the start of the buffer.
    std::memmove(body.data() + before.size(), body.data(), size);
    std::memcpy(body.data(), before.data(), before.size());
    std::memcpy(body.data() + before.size() + size, after.data(), after.size());
    return body;
}

}  // namespace morlane
