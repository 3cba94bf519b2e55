/*
 * Turns a thread message into reply text, citation lines and downloadable files, and cleans the
 * file names that come with it. The caller first collects the cited ids with citedFileIds, looks
 * up their names and passes the map to ThreadReply::from, which walks the same content again.
 * Names from the map and names taken from a file's address both pass through cleanFileName before
 * they are shown or stored.
 */
#include "engine/ThreadReply.h"

#include <memory>

#include "platform/FileUrl.h"
#include "platform/Utf8.h"

namespace morlane {

namespace {

using Annotation = ThreadMessageContent::MessageText::Annotation;

// Every occurrence of `passage`, left to right and not overlapping, becomes
// `marker`. An empty passage marks nothing.
void replaceAll(std::string& text, std::string_view passage, std::string_view marker) {
    // An empty passage is found at every position and would never move the search forward, so the
    // loop below would not end.
    if (passage.empty()) return;
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(passage); at != std::string::npos; at = text.find(passage, from)) {
        out.append(text, from, at - from);
        out.append(marker);
        // The search resumes after the passage in the old text, so a marker just written is not
        // searched in this call. With "X" as the passage and "[0]" as the marker, "aXbX" becomes
        // "a[0]b[0]".
        from = at + passage.size();
    }
    out.append(text, from);
    text = std::move(out);
}

std::string marker(std::size_t position) {
    std::string out = "[";
    out += std::to_string(position);
    out += ']';
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

// Without a well-formed address both url and name stay absent, but the file is still listed under
// its id.
std::shared_ptr<ChatMessageFile> producedFile(const Annotation::FilePath& path,
                                              const std::string& messageId) {
    std::optional<std::string> url;
    std::optional<std::string> name;
    if (isWellFormedUrl(path.text)) {
        url = path.text;
        name = fileNameFromUrl(path.text);
    }
    auto file = std::make_shared<ChatMessageFile>();
    file->id = path.filePath.fileId;
    file->type = ChatFileType::file;
    file->url = std::move(url);
    file->messageId = messageId;
    file->name = std::move(name);
    file->mode = ChatFileMode::download;
    return file;
}

std::string citationLine(std::size_t position, const Annotation::FileCitation& citation,
                         const std::map<std::string, std::string>& fileNames) {
    const auto found = fileNames.find(citation.fileCitation.fileId);
    const auto name = found == fileNames.end() ? std::nullopt : cleanFileName(found->second);
    // With position 2, the quote "total" and the name "report.csv" this gives "[2] total from
    // report.csv". A name that is missing, or has nothing left after cleaning, leaves the line
    // ending in "from ".
    return marker(position) + " " + citation.fileCitation.quote + " from " + name.value_or("");
}

// C0 and C1 controls, DEL, and the bidirectional controls that can make a
// name read differently from what it is ("txt.exe" shown as "exe.txt").
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200E && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::vector<std::string> ThreadReply::citedFileIds(const ThreadMessage& message) {
    std::vector<std::string> ids;
    for (const auto& content : message.content) {
        const auto* text = content.message();
        if (!text) continue;
        for (const auto& annotation : text->annotations) {
            if (const auto* citation = annotation.citation())
                ids.push_back(citation->fileCitation.fileId);
        }
    }
    return ids;
}

// Files and citations gather over the whole message, while the text kept is that of the last text
// item.
ThreadReply ThreadReply::from(const ThreadMessage& message,
                              const std::map<std::string, std::string>& fileNames) {
    ThreadReply reply{.messageId = message.id, .role = message.role, .content = {}, .files = {}};
    // Citations of every text item of the message so far: a later text item
    // replaces the text but lists the earlier citations again.
    std::vector<std::string> citations;
    for (const auto& content : message.content) {
        const auto* text = content.message();
        if (!text) continue;  // images are not shown
        reply.content = text->value;
        for (std::size_t i = 0; i < text->annotations.size(); ++i) {
            const auto& annotation = text->annotations[i];
            // Markers use the annotation's index within its own text item, counting produced files
            // as well as citations. Annotations apply in order, so when two name the same passage
            // the first one's marker takes every occurrence.
            replaceAll(reply.content, annotation.annotationText(), marker(i));
            if (const auto* path = annotation.path()) {
                reply.files.push_back(producedFile(*path, message.id));
            } else if (const auto* citation = annotation.citation()) {
                citations.push_back(citationLine(i, *citation, fileNames));
            }
        }
        // The line break is added even when there are no citations, so "Hi" alone becomes "Hi" and
        // a line break.
        reply.content += '\n';
        reply.content += joined(citations);
    }
    return reply;
}

std::int64_t ThreadReply::tokenEstimate(std::optional<std::int64_t> textTokens, Chat::Role role) {
    // Function messages leave here, so the default case below never sees them. A count of 10 gives
    // 14 for system, 17 for user and 10 for assistant.
    if (!textTokens || role == Chat::Role::function) return 0;
    const auto tokens = *textTokens;
    switch (role) {
        case Chat::Role::system:
            return tokens + 4;
        case Chat::Role::user:
            return tokens + 7;
        default:
            return tokens;
    }
}

std::optional<std::string> cleanFileName(std::string_view name) {
    // Repairing the encoding first lets the loop decode whole characters, so its checks are not
    // made on stray bytes.
    const std::string valid = toValidUtf8(name);
    std::string out;
    for (std::size_t at = 0; at < valid.size();) {
        const auto [c, length] = utf8CharAt(valid, at);
        if (c == '/' || c == '\\') {
            // The test looks at the output, not the input, so two dots with a dropped control
            // between them also shrink to one. "../a.txt" becomes "._a.txt".
            out += '_';
        } else if (c == '.' && out.ends_with('.')) {
            // a run of dots stays one dot: no ".." can remain
        } else if (!isControl(c)) {
            out.append(valid, at, length);
        }
        at += length;
    }
    const auto first = out.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    out = out.substr(first, out.find_last_not_of(" \t") - first + 1);
    // This has to follow the trimming: " .. " shrinks to " . " and only then to a lone dot, which
    // names the folder itself.
    if (out == ".") return std::nullopt;
    return out;
}

std::optional<std::string> fileNameFromUrl(std::string_view url) {
    // Trailing slashes are dropped below so that "/data/" gives "data"; a bare "/" is left with no
    // name and ends up absent.
    std::string_view path = urlPath(url);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // Decoding comes after the split, so an escaped slash does not cut the name: "a%2Fb.csv"
    // decodes to "a/b.csv" and is cleaned to "a_b.csv".
    return cleanFileName(percentDecode(path));
}

}  // namespace morlane
