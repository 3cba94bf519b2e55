#pragma once

namespace morlane {

class ChatViewModel;

// The icon loading that the assistant library adds to the view model: it
// fills `chatIcons` from the store and then from the hosted backend.
class ChatIconLoading {
public:
    virtual ~ChatIconLoading() = default;
    virtual void loadChatIcons(ChatViewModel& model) = 0;
};

// The pool of Markdown views of the conversation view: views whose holder
// has gone go back to the reusable set.
class DetachedViewCollector {
public:
    virtual ~DetachedViewCollector() = default;
    virtual void collectDetachedWebViews() = 0;
};

}  // namespace morlane
