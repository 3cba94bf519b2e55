/*
 * Builds the dialog of one alert from its configuration and reports which button ended it. The
 * constructor sets the icon beside the column from makeTexts and puts the row from makeButtons
 * below. The click handler made there stores the button's index in pressed_ and then finishes the
 * dialog. present() waits for the finished signal and only then reads answer(), which combines
 * pressed_ with the state of the suppression box.
 */
#include "ui-kit/AlertDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/LocalizedText.h"
#include "ui-kit/ColorScheme.h"

namespace morlane {

namespace {

QString qtText(const std::string& text) {
    return QString::fromStdString(text);
}

QStyle::StandardPixmap iconOf(AlertStyle style) {
    switch (style) {
        case AlertStyle::warning:
            return QStyle::SP_MessageBoxWarning;
        case AlertStyle::informational:
            return QStyle::SP_MessageBoxInformation;
        case AlertStyle::critical:
            return QStyle::SP_MessageBoxCritical;
    }
    // Reached only by a value that no case names; it gets the plainest of the icons.
    return QStyle::SP_MessageBoxInformation;
}

// The role tells the button box where the desktop's layout wants the button. ok and gotIt share
// one role, so a role cannot be turned back into the button.
QDialogButtonBox::ButtonRole roleOf(AlertButton button) {
    switch (button) {
        case AlertButton::delete_:
            return QDialogButtonBox::DestructiveRole;
        case AlertButton::cancel:
            return QDialogButtonBox::RejectRole;
        case AlertButton::ok:
        case AlertButton::gotIt:
            return QDialogButtonBox::AcceptRole;
    }
    return QDialogButtonBox::AcceptRole;
}

// The names are fixed and not translated, so a button can be found by name whatever its localized
// title says.
QString objectNameOf(AlertButton button) {
    switch (button) {
        case AlertButton::delete_:
            return QStringLiteral("delete");
        case AlertButton::cancel:
            return QStringLiteral("cancel");
        case AlertButton::ok:
            return QStringLiteral("ok");
        case AlertButton::gotIt:
            return QStringLiteral("gotIt");
    }
    return {};
}

// A destructive action reads in red, in a shade that holds on either scheme.
void markDestructive(QPushButton& button) {
    QPalette palette = button.palette();
    const bool dark = colorSchemeOf(palette) == ColorScheme::dark;
    palette.setColor(QPalette::ButtonText,
                     dark ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc0, 0x1c, 0x28));
    button.setPalette(palette);
}

}  // namespace

AlertDialog::AlertDialog(const AlertConfiguation& configuation, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("alert"));
    setWindowTitle(QGuiApplication::applicationDisplayName());

    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("alertIcon"));
    icon->setPixmap(style()
                        ->standardIcon(iconOf(configuation.style), nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(icon, 0, Qt::AlignTop);
    // The stretch of 1 gives the spare width to the texts; the icon, with 0, keeps its own.
    body->addWidget(makeTexts(configuation), 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(body);
    layout->addWidget(makeButtons(configuation));
    // The dialog keeps to the layout's size hint, so the user cannot resize it and it follows its
    // contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Parts the configuration lacks get no widget at all, so no empty gap is left in the column.
// Without a suppression box suppression_ stays null, which answer() checks.
QWidget* AlertDialog::makeTexts(const AlertConfiguation& configuation) {
    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* message = new QLabel(qtText(configuation.message), texts);
    message->setObjectName(QStringLiteral("messageText"));
    // Starts from the label's own font, so only the weight changes and the family and size stay.
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    // A label otherwise guesses the format, and a message containing tags would be drawn as rich
    // text instead of literally.
    message->setTextFormat(Qt::PlainText);
    message->setMinimumWidth(260);
    message->setMaximumWidth(420);
    column->addWidget(message);

    if (!configuation.informativeText.empty()) {
        auto* informative = new QLabel(qtText(configuation.informativeText), texts);
        informative->setObjectName(QStringLiteral("informativeText"));
        informative->setWordWrap(true);
        informative->setTextFormat(Qt::PlainText);
        informative->setMaximumWidth(420);
        column->addWidget(informative);
    }
    if (!configuation.image.isNull()) {
        // The image's size is in its own pixels; dividing by its ratio gives logical units, so 800
        // pixels at ratio 2 count as 400 before alertAccessorySize decides the size shown.
        const QSizeF shown = alertAccessorySize(QSizeF(configuation.image.size()) /
                                                configuation.image.devicePixelRatioF());
        auto* accessory = new QLabel(texts);
        accessory->setObjectName(QStringLiteral("accessoryView"));
        // Scales to the screen's pixels: shown at 200 by 100 on a ratio of 1.5, the picture gets
        // 300 by 150. Both sides are already decided, so the scaling must not adjust either of
        // them.
        QPixmap image = QPixmap::fromImage(
            configuation.image.scaled((shown * devicePixelRatioF()).toSize(), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation));
        // Without this the label would take the 300 pixels for 300 logical units and overflow the
        // fixed size set below.
        image.setDevicePixelRatio(devicePixelRatioF());
        accessory->setPixmap(image);
        accessory->setFixedSize(shown.toSize());
        column->addWidget(accessory);
    }
    if (configuation.showsSuppressionButton) {
        suppression_ = new QCheckBox(qtText(LocalizedText::alertSuppression), texts);
        suppression_->setObjectName(QStringLiteral("suppressionButton"));
        column->addWidget(suppression_);
    }
    return texts;
}

// Adds the buttons in configuration order and keeps them in buttons_ in that same order, wherever
// the box places them on screen.
QWidget* AlertDialog::makeButtons(const AlertConfiguation& configuation) {
    auto* box = new QDialogButtonBox(this);
    box->setObjectName(QStringLiteral("buttons"));
    for (std::size_t index = 0; index < configuation.buttons.size(); ++index) {
        const AlertButton kind = configuation.buttons[index];
        auto* button = box->addButton(qtText(alertButtonTitle(kind)), roleOf(kind));
        button->setObjectName(objectNameOf(kind));
        // Push buttons in a dialog are auto-default unless told otherwise, so moving the focus
        // would move the default too. Turning it off for the rest keeps the first button the
        // default.
        button->setAutoDefault(index == 0);
        button->setDefault(index == 0);
        if (isDestructive(kind)) markDestructive(*button);
        // The position here equals the index in the configuration; pressed_ and buttonAt() both
        // depend on that.
        buttons_.push_back(button);
    }
    // The role only places a button; which one it was comes from identity.
    connect(box, &QDialogButtonBox::clicked, this, [this](QAbstractButton* clicked) {
        for (std::size_t index = 0; index < buttons_.size(); ++index) {
            if (buttons_[index] == clicked) pressed_ = index;
        }
        // pressed_ has to be set before this call, because done() emits finished and the handler
        // in present() reads the answer then. Accepted means that some button was pressed, even
        // Cancel: as the second button it gives index 1. Index 0 counts too, since the test asks
        // whether the optional holds a value.
        done(pressed_ ? QDialog::Accepted : QDialog::Rejected);
    });
    // front() is undefined on an empty vector, so a configuration without buttons sets no focus.
    if (!buttons_.empty()) buttons_.front()->setFocus();
    return box;
}

// button stays empty when the dialog was closed without a button, and suppression keeps its
// initial value when there was no box.
AlertAnswer AlertDialog::answer() const {
    AlertAnswer answer;
    answer.button = pressed_;
    if (suppression_) answer.suppression = suppression_->isChecked();
    return answer;
}

// Returns as soon as the dialog is opened; the answer arrives later through the callback.
void DialogAlertPresenter::present(const AlertConfiguation& configuation, QWidget* parent,
                                   Answered answered) {
    auto* dialog = new AlertDialog(configuation, parent);
    // The dialog deletes itself after closing, so its pointer must not be kept beyond the finished
    // handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The dialog is also the context object, so the connection and the callback it holds go away
    // with it.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, answered = std::move(answered)](int) { answered(dialog->answer()); });
    dialog->open();
}

}  // namespace morlane
