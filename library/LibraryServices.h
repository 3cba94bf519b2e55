#pragma once

#include <memory>

#include "conversation/ChatFileBarCell.h"

namespace morlane {

class AlertPresenter;
class AppStore;
class BackendService;
class BundleTexts;
class ImageLoader;
class OpenPanelPresenting;
class Scheduler;
class Toast;

// What the assistant library's views are handed by the application. The
// optional ones may be missing in a test: images then show their
// placeholder, and the actions that need the others do nothing.
struct LibraryServices {
    AppStore& store;
    Scheduler& scheduler;
    Toast& toast;
    const BundleTexts& bundle;
    ImageLoader* images = nullptr;
    OpenPanelPresenting* openPanel = nullptr;
    AlertPresenter* alerts = nullptr;
    std::shared_ptr<BackendService> backend;
    FileChipServices chips;
};

}  // namespace morlane
