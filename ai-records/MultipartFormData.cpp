#include "ai-records/MultipartFormData.h"

#include <charconv>
#include <cmath>

#include "platform/Utf8.h"

namespace morlane {

namespace {

// Names go between quote marks in a header line; a quote, CR or LF in them
// would end the parameter or the header early and let a file name write
// headers of its own. RFC 7578 sends them percent-encoded.
std::string headerParameter(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : toValidUtf8(text)) {
        switch (c) {
            case '"': out += "%22"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            default: out += c;
        }
    }
    return out;
}

void appendOpening(Bytes& body, const std::string& boundary, std::string_view paramName) {
    append(body, "--");
    append(body, toValidUtf8(boundary));
    append(body, "\r\nContent-Disposition: form-data; name=\"");
    append(body, headerParameter(paramName));
    append(body, "\"");
}

}  // namespace

std::string MultipartFormDataBodyBuilder::valueText(const MultipartFormDataEntry::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return toValidUtf8(*text);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
    const double number = std::get<double>(value);
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

Bytes MultipartFormDataBodyBuilder::build() const {
    Bytes body;
    for (const auto& entry : entries_) {
        if (const auto* file = std::get_if<MultipartFormDataEntry::File>(&entry.entry)) {
            appendOpening(body, boundary_, file->paramName);
            append(body, "; filename=\"");
            append(body, headerParameter(file->fileName));
            append(body, "\"\r\nContent-Type: ");
            append(body, headerParameter(file->contentType));
            append(body, "\r\n\r\n");
            append(body, file->fileData);
            append(body, "\r\n");
        } else {
            const auto& field = std::get<MultipartFormDataEntry::String>(entry.entry);
            if (!field.value) continue;
            appendOpening(body, boundary_, field.paramName);
            append(body, "\r\n\r\n");
            append(body, valueText(*field.value));
            append(body, "\r\n");
        }
    }
    append(body, "--");
    append(body, toValidUtf8(boundary_));
    append(body, "--\r\n");
    return body;
}

}  // namespace morlane
