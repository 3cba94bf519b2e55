#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai-records/ThreadMessage.h"
#include "store/ChatMessage.h"

namespace morlane {

// What one message of an assistant's thread becomes in the conversation:
// its text with a marker "[i]" for each annotated passage and, after the
// text, a line per cited file; the files the assistant produced, offered for
// download. Built without the service: the cited files' names are looked up
// first and handed in.
struct ThreadReply {
    // The thread message's id; the files carry it as their message id until
    // the reply lands in a chat message.
    std::string messageId;
    Chat::Role role = Chat::Role::assistant;
    std::string content;
    ChatMessage::FileList files;

    // The ids of the files the message cites, in the order of the
    // citations (a file cited twice is listed twice).
    static std::vector<std::string> citedFileIds(const ThreadMessage& message);

    // `fileNames` maps every cited file id to the name the service gave it;
    // names are cleaned before use. A cited file missing from the map is
    // named "".
    static ThreadReply from(const ThreadMessage& message,
                            const std::map<std::string, std::string>& fileNames);

    // The token estimate of a reply in a role from its text's count: the
    // count plus the role's fixed cost (4 system, 7 user, 0 assistant);
    // always 0 for a function message and while no encoder is loaded (no
    // count).
    static std::int64_t tokenEstimate(std::optional<std::int64_t> textTokens, Chat::Role role);
};

// A name given by the service, made safe to show and to save under: control
// characters are dropped, path separators become "_" and runs of dots
// shrink to one, so the name can never leave the folder it is saved in.
// Absent when nothing usable is left.
std::optional<std::string> cleanFileName(std::string_view name);

// The cleaned last path component of an annotated file's address
// ("sandbox:/mnt/data/report.csv" gives "report.csv"), percent escapes
// decoded before cleaning.
std::optional<std::string> fileNameFromUrl(std::string_view url);

}  // namespace morlane
