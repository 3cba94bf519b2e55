#pragma once

#include <QPointer>
#include <memory>

#include "platform/BackgroundQueue.h"

class QWidget;

namespace morlane {

class AppDatabase;
class AppStore;
class BundleTexts;
class Defaults;
class HistoryPopup;
class ImageLoader;
class Scheduler;

// The history of past conversations as the conversation page's history
// button shows it: a new pop-up at every press, its pages read from the
// current database file on a thread of its own.
class HistoryWiring {
public:
    struct Services {
        AppStore& store;
        std::shared_ptr<AppDatabase> database;
        Scheduler& scheduler;
        Defaults& defaults;
        ImageLoader* images;
        const BundleTexts& bundle;
    };

    explicit HistoryWiring(Services services);
    ~HistoryWiring();

    // The page's history hook: shows the history above the pressed button.
    QPointer<HistoryPopup> showHistory(QWidget& button);

private:
    Services services_;
    // Reads pages one after another; a read still running when the program
    // quits is waited for, one not started is dropped.
    BackgroundQueue reads_{1};
};

}  // namespace morlane
