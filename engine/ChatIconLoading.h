#pragma once

#include <exception>
#include <functional>

#include "ai-client/Result.h"
#include "store/MorlaneIcon.h"

namespace morlane {

class ChatAssistantLibrary;

// The icon loading of the assistant library: it fills `chatIcons` from the
// store and then from the hosted backend, and takes in the result of an icon
// upload.
class ChatIconLoading {
public:
    // Null on success, else the upload's error.
    using UploadCompletion = std::function<void(std::exception_ptr)>;

    virtual ~ChatIconLoading() = default;
    virtual void loadChatIcons(ChatAssistantLibrary& library) = 0;
    // Returns at once; the work and the completion run on the main thread.
    virtual void finishIconUpload(ChatAssistantLibrary& library, Result<MorlaneIcon> uploaded,
                                  UploadCompletion completion) = 0;
};

// The pool of Markdown views of the conversation view: views whose holder
// has gone go back to the reusable set.
class DetachedViewCollector {
public:
    virtual ~DetachedViewCollector() = default;
    virtual void collectDetachedWebViews() = 0;
    // Once tabs have closed: their views are collected too, and free views
    // past a spare one are destroyed, so the memory their pages held goes
    // back instead of waiting for tabs that may never open.
    virtual void releaseUnneededWebViews() = 0;
};

}  // namespace morlane
