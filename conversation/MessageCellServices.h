#pragma once

#include "conversation/ChatFileBarCell.h"

namespace morlane {

class BundleTexts;
class ChatReplies;
class ImageLoader;
class Scheduler;
class WebViewPool;

// What the message cells are given by their owner (the conversation page,
// itself given them by the application). Absent ones switch off what needs
// them: no thumbnails, no pictures (placeholders), no assistant icon.
struct MessageCellServices {
    Scheduler& scheduler;
    FileChipServices files;
    ImageLoader* images = nullptr;
    // The assistant cell's: the replies it follows and saves through, the
    // pool its reply view comes from, the bundle of the default icon.
    ChatReplies* engine = nullptr;
    WebViewPool* webViews = nullptr;
    const BundleTexts* bundle = nullptr;
};

}  // namespace morlane
