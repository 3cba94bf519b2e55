/*
 * Carries an alert from its description to the presenter, and the answer back from a position in
 * the button list to an AlertButton. It also supplies the button titles, the delete preset and the
 * image size.
 */
#include "ui-kit/Alert.h"

#include <algorithm>

#include "foundation/LocalizedText.h"

namespace morlane {

const LocalizedText& alertButtonTitle(AlertButton button) {
    switch (button) {
        case AlertButton::delete_:
            return LocalizedText::delete_;
        case AlertButton::cancel:
            return LocalizedText::cancel;
        case AlertButton::ok:
            return LocalizedText::ok;
        case AlertButton::gotIt:
            return LocalizedText::gotIt;
    }
    return LocalizedText::ok;
}

bool isDestructive(AlertButton button) {
    return button == AlertButton::delete_;
}

const AlertConfiguation& AlertConfiguation::delete_() {
    static const AlertConfiguation preset{
        .message = LocalizedText::messageDeleteConfirm.value(),
        .informativeText = LocalizedText::messageDeleteCanNotRollback.value(),
        .style = AlertStyle::warning,
        .buttons = {AlertButton::delete_, AlertButton::cancel},
    };
    return preset;
}

const AlertConfiguation& AlertField::configuation() const {
    // The reference points into this field, so it is good only as long as the field is; the preset
    // lives on until the program ends.
    if (const auto* custom = std::get_if<AlertConfiguation>(&field_)) return *custom;
    return AlertConfiguation::delete_();
}

void runAlert(AlertPresenter& presenter, QWidget* parent, const AlertField& field,
              AlertCompletion completion) {
    const AlertConfiguation& configuation = field.configuation();
    presenter.present(configuation, parent,
                      [buttons = configuation.buttons,
                       completion = std::move(completion)](const AlertAnswer& answer) {
                          AlertButton pressed = AlertButton::cancel;
                          // With Delete and Cancel offered, 0 gives delete_ and 1 gives cancel; no
                          // index, or 2, leaves cancel.
                          if (answer.button && *answer.button < buttons.size())
                              pressed = buttons[*answer.button];
                          completion(pressed, answer.suppression);
                      });
}

QSizeF alertAccessorySize(const QSizeF& image) {
    // Keeps the division below from meeting a zero width; the result is then an invalid QSizeF.
    if (image.width() <= 0 || image.height() <= 0) return {};
    const qreal width = std::min<qreal>(image.width(), 500);
    // 1000 by 400 becomes 500 by 200; 300 by 200 stays.
    return {width, image.height() * width / image.width()};
}

}  // namespace morlane
