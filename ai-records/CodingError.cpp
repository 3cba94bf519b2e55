/*
 * Builds the texts of coding errors. A CodingPath is copied into owned strings, which the error
 * keeps and also joins with its kind and description into the what() text once, at construction.
 * The localized texts are separate and leave out the path and description.
 */
#include "ai-records/CodingError.h"

namespace morlane {

namespace {

// Joins with dots: {"choices", "Index 0", "message"} gives "choices.Index 0.message". An empty
// path, meaning the document itself, gives "<root>".
std::string joinPath(const std::vector<std::string>& path) {
    std::string out;
    for (const auto& component : path) {
        if (!out.empty()) out += '.';
        out += component;
    }
    return out.empty() ? "<root>" : out;
}

const char* kindName(DecodingError::Kind kind) {
    switch (kind) {
        case DecodingError::Kind::keyNotFound:
            return "keyNotFound";
        case DecodingError::Kind::valueNotFound:
            return "valueNotFound";
        case DecodingError::Kind::typeMismatch:
            return "typeMismatch";
        case DecodingError::Kind::dataCorrupted:
            return "dataCorrupted";
    }
    // Reached only by a value outside the enumerators; it keeps the function returning a valid
    // string.
    return "dataCorrupted";
}

}  // namespace

std::vector<std::string> CodingPath::components() const {
    std::vector<std::string> out;
    out.reserve(elements_.size());
    for (const auto& e : elements_) {
        // Indexes become text here, so element 2 of an array reads "Index 2".
        out.push_back(e.isIndex ? "Index " + std::to_string(e.index) : std::string(e.key));
    }
    return out;
}

// what_ must stay declared last in the class: members are initialized in declaration order, and it
// reads the stored members because the parameters have already been moved from.
DecodingError::DecodingError(Kind kind, std::vector<std::string> codingPath,
                             std::string debugDescription)
    : kind_(kind),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)),
      what_(std::string(kindName(kind_)) + " at " + joinPath(codingPath_) + ": " +
            debugDescription_) {}

std::string DecodingError::localizedDescription() const {
    // A missing key and a null share one text; the other two kinds break out to the format text
    // below.
    switch (kind_) {
        case Kind::keyNotFound:
        case Kind::valueNotFound:
            return "The data couldn't be read because it is missing.";
        case Kind::typeMismatch:
        case Kind::dataCorrupted:
            break;
    }
    return "The data couldn't be read because it isn't in the correct format.";
}

// Relies on the same member order as DecodingError; the kind is fixed text, as there is only one.
EncodingError::EncodingError(std::vector<std::string> codingPath, std::string debugDescription)
    : codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)),
      what_("invalidValue at " + joinPath(codingPath_) + ": " + debugDescription_) {}

std::string EncodingError::localizedDescription() const {
    return "The data couldn't be written because it isn't in the correct format.";
}

}  // namespace morlane
