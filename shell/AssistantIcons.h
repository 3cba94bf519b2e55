#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace morlane {

class BundleTexts;
class ImageLoader;
struct ChatAssistant;

// The assistants' icons of the page bar and the assistant menu, by address,
// as the image loader reads, downloads (kept 30 days) and decodes them off
// the main thread; the main thread only wraps the finished picture. Until
// an icon arrives, or when it cannot be had,
// `icon` gives the placeholder; `changed` names each address that arrived
// or failed, so the views showing it can draw it again. Main thread.
class AssistantIcons final : public QObject {
    Q_OBJECT
public:
    struct Services {
        ImageLoader& images;
        const BundleTexts& bundle;
    };

    enum class State { none, loading, loaded, failed };

    // The largest side an icon is kept at: the menu's 18 points on a
    // screen of twice the density.
    static constexpr int keptSide = 36;

    explicit AssistantIcons(Services services, QObject* parent = nullptr);
    ~AssistantIcons() override;

    // The address of the assistant's icon (its tab icon, else the bundled one).
    std::string urlOf(const ChatAssistant& assistant) const;

    // The icon of `url` as it can be drawn now, a template image (drawn in
    // the text colour); starts loading it when it is neither loaded nor on
    // its way (a failed one is tried again).
    QIcon icon(const std::string& url);
    // The same without starting anything: for views redrawn on `changed`.
    QIcon current(const std::string& url) const;
    State state(const std::string& url) const;
    const QIcon& placeholder() const { return placeholder_; }

signals:
    void changed(const QString& url);

private:
    void start(const std::string& url);
    void finished(const std::string& url, const std::optional<QImage>& picture);

    Services services_;
    QIcon placeholder_;
    std::map<std::string, State> states_;
    std::map<std::string, QIcon> icons_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morlane
