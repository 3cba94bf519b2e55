#pragma once

#include <QIcon>
#include <QObject>
#include <map>
#include <string>

namespace morlane {

class BundleTexts;
class ImageLoader;
struct ChatAssistant;

// The assistants' icons of one history list: each address is loaded once
// (read or downloaded, kept 30 days, and decoded off the main thread) by the
// image loader and shared by every row of that assistant. Until an icon arrives, or when it cannot
// be read, rows show the placeholder. Main thread.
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
    ImageLoader* loader_;
    const BundleTexts& bundle_;
    QIcon placeholder_;
    std::map<std::string, QIcon> icons_;
};

}  // namespace morlane
