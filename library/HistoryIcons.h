#pragma once

#include <QIcon>
#include <QObject>
#include <map>
#include <memory>
#include <string>

namespace morlane {

class BundleTexts;
class ImageLoader;
class ImageTarget;
struct ChatAssistant;

// The assistants' icons of one history list: each address is loaded once
// through the image loader (and so its cache, kept 30 days) and shared by
// every row of that assistant. Until an icon arrives, or when it cannot be
// read, rows show the placeholder. Main thread.
class HistoryIcons final : public QObject {
    Q_OBJECT
public:
    static constexpr int cacheDays = 30;

    HistoryIcons(ImageLoader* loader, const BundleTexts& bundle, QObject* parent = nullptr);
    ~HistoryIcons() override;

    QIcon icon(const ChatAssistant& assistant);

signals:
    // An icon arrived: rows showing it should be drawn again.
    void changed();

private:
    class Target;
    void arrived(const std::string& url, const QByteArray& bytes);

    ImageLoader* loader_;
    const BundleTexts& bundle_;
    QIcon placeholder_;
    std::map<std::string, QIcon> icons_;
    std::map<std::string, std::shared_ptr<Target>> targets_;
};

}  // namespace morlane
