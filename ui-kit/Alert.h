#pragma once

#include <QImage>
#include <QSizeF>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QWidget;

namespace morlane {

class LocalizedText;

// The buttons an alert can offer.
enum class AlertButton { delete_, cancel, ok, gotIt };

const LocalizedText& alertButtonTitle(AlertButton button);
// A destructive button is drawn so (Delete).
bool isDestructive(AlertButton button);

enum class AlertStyle { warning, informational, critical };

// What an alert shows. `buttons` holds one to three entries, in the order
// they are offered; the first is the default (Return presses it).
struct AlertConfiguation {
    std::string message;
    std::string informativeText;
    AlertStyle style = AlertStyle::warning;
    std::vector<AlertButton> buttons;
    // Shown under the texts, at most 500 wide; none when null.
    QImage image;
    bool showsSuppressionButton = false;
    // Kept for callers that set it; the desktop has no help to show, so no
    // help button is offered.
    bool showHelp = false;

    // "Are you sure you want to delete?" over "Cannot be restored after
    // deletion", warning style, Delete (destructive) then Cancel.
    static const AlertConfiguation& delete_();
};

// The alert to run: a configuration of the caller's, or a preset.
class AlertField {
public:
    static AlertField custom(AlertConfiguation configuation) {
        return AlertField(std::move(configuation));
    }
    static AlertField delete_() { return AlertField(std::monostate{}); }

    const AlertConfiguation& configuation() const;

private:
    explicit AlertField(std::variant<std::monostate, AlertConfiguation> field)
        : field_(std::move(field)) {}
    std::variant<std::monostate, AlertConfiguation> field_;
};

// How the person answered: which of the configuration's buttons was
// pressed, by its place in `buttons` (none when the alert went without one,
// closed or escaped), and the suppression box (none when it was not shown).
struct AlertAnswer {
    std::optional<std::size_t> button;
    std::optional<bool> suppression;
};

// Shows alerts. The application's presenter opens a modal dialog over
// `parent`; tests hand in one that answers by itself.
class AlertPresenter {
public:
    using Answered = std::function<void(const AlertAnswer&)>;
    virtual ~AlertPresenter() = default;
    // Shows the alert and returns; `answered` runs once, on the main thread,
    // when the person has answered.
    virtual void present(const AlertConfiguation& configuation, QWidget* parent,
                         Answered answered) = 0;
};

// Runs the alert of `field` and calls `completion` once with the button
// pressed and the suppression box's state (true ticked, false not, none
// when not shown). An alert left without pressing one of its buttons (closed,
// Escape) answers Cancel. The alert is modal but the call returns at once:
// the completion runs when the person answers, from the event loop, so no
// caller ever waits inside a nested loop.
using AlertCompletion = std::function<void(AlertButton, std::optional<bool>)>;
void runAlert(AlertPresenter& presenter, QWidget* parent, const AlertField& field,
              AlertCompletion completion);

// The size an accessory image is shown at: as it is up to 500 wide, else
// 500 wide with its proportions kept.
QSizeF alertAccessorySize(const QSizeF& image);

}  // namespace morlane
