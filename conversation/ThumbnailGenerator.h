#pragma once

#include <QImage>
#include <QSizeF>
#include <QThreadPool>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "conversation/ThumbnailDecoder.h"
#include "foundation/AsyncBlockOperation.h"
#include "foundation/OperationQueue.h"
#include "platform/MainThreadRelay.h"

namespace morlane {

class Scheduler;

// A finished request: the picture (the file's content, or its type's icon
// when `isIcon`), or an error text.
struct ThumbnailResult {
    QImage image;
    bool isIcon = false;
    std::optional<std::string> error;
};

// Makes the thumbnails of file chips, a few at a time. Built once by the
// application and passed down. Requests are operations of `requestQueue`
// (at most five run at once); each decodes on a worker thread and answers
// on the main thread. Only local files are read.
class ThumbnailGenerator {
public:
    using Completion = std::function<void(const ThumbnailResult&)>;

    static constexpr std::size_t kConcurrentRequests = 5;

    // `pixelRatio` gives the screen's scale at request time; by default the
    // primary screen's, 1.0 without a screen.
    ThumbnailGenerator(Scheduler& scheduler, std::function<double()> pixelRatio = {});
    ~ThumbnailGenerator();
    ThumbnailGenerator(const ThumbnailGenerator&) = delete;
    ThumbnailGenerator& operator=(const ThumbnailGenerator&) = delete;

    OperationQueue& requestQueue() { return queue_; }

    // The body of a request's operation: makes the thumbnail of the file at
    // `url` for `size` (in points) and finishes `operation` once the worker
    // has answered, without waiting for the delivery. The completion runs
    // on the main thread, unless the generator has gone by then.
    void generateThumbnail(AsyncBlockOperation& operation, const std::string& url,
                           ThumbnailTypes types, Completion completion, QSizeF size);

    // Adds a request to the queue and returns its operation (cancel it while
    // it waits and it never runs).
    std::shared_ptr<AsyncBlockOperation> request(std::string url, QSizeF size, ThumbnailTypes types,
                                                 Completion completion);

private:
    std::function<double()> pixelRatio_;
    MainThreadRelay relay_;
    QThreadPool workers_;
    // Last: goes first, so no waiting operation starts on a half-gone generator.
    OperationQueue queue_;
};

// The image of a type's icon (by its name, then its generic name, then the
// application's document symbol) at `pixelSize`. Main thread.
QImage typeIconImage(const QString& iconName, const QString& genericIconName, QSize pixelSize);

// The type's icon of a file known by its name only (no reading), for a chip
// that waits for its thumbnail. Main thread.
QImage typeIconForName(const QString& fileName, QSize pixelSize);

}  // namespace morlane
