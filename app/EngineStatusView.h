#pragma once

#include "shell/core/AppStore.h"
#include "ui-kit/SystemContentView.h"

class QLabel;

namespace morlane {

// The start window, until the floating panel takes its place: the chosen
// back end and model of the chat view model, kept current through the
// store's view model.
class EngineStatusView final : public SystemContentView, public ViewModelable {
public:
    // Builds the window; it follows the view model once `subscribe` has
    // been called.
    explicit EngineStatusView(AppStore& store, QWidget* parent = nullptr);
    ~EngineStatusView() override;

    // Subscribes to the store (the first subscriber makes the chat view
    // model) and binds to the view model.
    void subscribe();

    // How a back end is named on screen.
    static QString backEndName(const std::string& aiSource);
    // How a model is named on screen: its display name, or its id when the
    // catalogue has none; a dash for none.
    static QString modelName(const std::optional<std::string>& model);

private:
    void bindViewModel() override;

    AppStore& store_;
    QLabel* backEnd_ = nullptr;
    QLabel* model_ = nullptr;
};

}  // namespace morlane
