#include "shell/settings/GeneralSettingsViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <array>

#include "shell/core/LaunchAtLogin.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/core/LocalizedText.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

QString text(const LocalizedText& localized) {
    return QString::fromStdString(localized.value());
}

struct CornerItem {
    CornerOption corner;
    const LocalizedText& title;
};
const std::array<CornerItem, 5> cornerItems{{
    {CornerOption::none, LocalizedText::none},
    {CornerOption::topLeft, LocalizedText::topLeft},
    {CornerOption::topRight, LocalizedText::topRight},
    {CornerOption::bottomLeft, LocalizedText::bottomLeft},
    {CornerOption::bottomRight, LocalizedText::bottomRight},
}};

// The slider's range: the sizes message text stays readable at.
constexpr int smallestFontSize = 10;
constexpr int largestFontSize = 24;
constexpr double errorToastSeconds = 3;

}  // namespace

GeneralSettingsViewController::GeneralSettingsViewController(Services services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      model_(services.defaults, services.notifications, services.scheduler, services.pendingSaves),
      form_(new QFormLayout(this)),
      launchLabel_(new QLabel(this)),
      launchCheckButton_(new QCheckBox(this)),
      hotCornerLabel_(new QLabel(this)),
      hotCornerButton_(new QComboBox(this)),
      fontLabel_(new QLabel(this)),
      fontSlider_(new QSlider(Qt::Horizontal, this)),
      fontSizeLabel_(new QLabel(this)) {
    setObjectName(QStringLiteral("GeneralSettingsViewController"));
    buildRows();
    fillValues();
}

void GeneralSettingsViewController::buildRows() {
    launchLabel_->setObjectName(QStringLiteral("launchLabel"));
    launchCheckButton_->setObjectName(QStringLiteral("launchCheckButton"));
    hotCornerLabel_->setObjectName(QStringLiteral("hotCornerLabel"));
    hotCornerButton_->setObjectName(QStringLiteral("hotCornerButton"));
    fontLabel_->setObjectName(QStringLiteral("fontLabel"));
    fontSlider_->setObjectName(QStringLiteral("fontSlider"));
    fontSizeLabel_->setObjectName(QStringLiteral("fontSizeLabel"));

    form_->setContentsMargins(24, 20, 24, 20);
    form_->setHorizontalSpacing(12);
    form_->setVerticalSpacing(14);
    form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form_->addRow(launchLabel_, launchCheckButton_);
    form_->addRow(hotCornerLabel_, hotCornerButton_);

    fontSlider_->setRange(smallestFontSize, largestFontSize);
    fontSlider_->setSingleStep(1);
    fontSlider_->setPageStep(2);
    fontSlider_->setTickPosition(QSlider::TicksBelow);
    fontSlider_->setTickInterval(1);
    fontSlider_->setMinimumWidth(220);
    fontSizeLabel_->setMinimumWidth(
        fontSizeLabel_->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    fontSizeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(fontSlider_, 1);
    fontRow->addWidget(fontSizeLabel_);
    form_->addRow(fontLabel_, fontRow);

    connect(launchCheckButton_, &QCheckBox::clicked, this,
            [this](bool checked) { launchAction(checked); });
    connect(hotCornerButton_, &QComboBox::activated, this,
            [this](int index) { onHotCornerPosition(index); });
    connect(fontSlider_, &QSlider::valueChanged, this, [this](int value) { sliderAction(value); });
}

void GeneralSettingsViewController::fillValues() {
    launchCheckButton_->setChecked(services_.launchAtLogin.isEnabled());
    launchLabel_->setText(text(LocalizedText::launch));
    launchCheckButton_->setText(text(LocalizedText::launchAtLogin));
    hotCornerLabel_->setText(text(LocalizedText::hotCorner));
    hotCornerLabel_->setToolTip(text(LocalizedText::hotCornerTips));

    const std::int64_t size = model_.fontSize();
    {
        const QSignalBlocker quiet(fontSlider_);
        fontSlider_->setValue(static_cast<int>(size));
    }
    fontLabel_->setText(text(LocalizedText::font));
    fontSizeLabel_->setText(QString::number(size));

    const CornerOption stored = model_.corner();
    for (const auto& item : cornerItems) {
        hotCornerButton_->addItem(text(item.title),
                                  QString::number(static_cast<std::int64_t>(item.corner)));
        if (item.corner == stored) hotCornerButton_->setCurrentIndex(hotCornerButton_->count() - 1);
    }
    hotCornerButton_->setToolTip(text(LocalizedText::hotCornerTips));
}

void GeneralSettingsViewController::launchAction(bool checked) {
    const auto failure = services_.launchAtLogin.setEnabled(checked);
    if (!failure) return;
    // The box shows what is on disk, which the failed change left alone.
    const QSignalBlocker quiet(launchCheckButton_);
    launchCheckButton_->setChecked(!checked);
    services_.toast.show(ToastKind::error, this,
                         LocalizedText::launchAtLoginFailed.value() + " " + *failure, std::nullopt,
                         errorToastSeconds);
}

void GeneralSettingsViewController::onHotCornerPosition(int index) {
    model_.chooseCorner(hotCornerButton_->itemData(index).toString().toStdString());
}

void GeneralSettingsViewController::sliderAction(int value) {
    fontSizeLabel_->setText(QString::number(model_.moveFontSlider(value)));
}

QString GeneralSettingsViewController::paneIdentifier() const {
    return QStringLiteral("general");
}

QString GeneralSettingsViewController::paneTitle() const {
    return text(LocalizedText::general);
}

QIcon GeneralSettingsViewController::toolbarItemIcon() const {
    return templateIcon(systemSymbol("gearshape"));
}

QString GeneralSettingsViewController::toolbarItemDescription() const {
    return text(LocalizedText::generalSettings);
}

}  // namespace morlane
