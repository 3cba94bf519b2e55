#include "shell/HotKeyFactory.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "foundation/HotKeyTexts.h"
#include "foundation/LocalizedText.h"
#include "foundation/Toaster.h"
#include "platform/qt/GlobalShortcuts.h"
#include "shell/ShortcutCaptions.h"
#include "shell/core/HotKeyNames.h"

namespace morlane {

namespace {

// Long enough to read the command.
constexpr double noRouteSeconds = 10;

}  // namespace

HotKeyFactory::HotKeyFactory(HotKeyBus& bus, GlobalShortcuts& shortcuts, Toaster& toaster,
                             QObject* parent)
    : QObject(parent), bus_(bus), shortcuts_(shortcuts), toaster_(toaster) {
    connect(&shortcuts_, &GlobalShortcuts::grabRefused, this,
            [this](const QString& name, const QKeySequence& keys) {
                reportRefusal(name, keys.toString(QKeySequence::NativeText));
            });
    connect(&shortcuts_, &GlobalShortcuts::portalChanged, this, [this] { reportPortalState(); });
}

void HotKeyFactory::registerHotKeys() {
    for (const auto& hotKey : kHotKeyNames) {
        const auto action = hotKey.action;
        shortcuts_.registerShortcut(
            QString::fromUtf8(hotKey.name.data(), qsizetype(hotKey.name.size())),
            QKeySequence::fromString(
                QString::fromUtf8(hotKey.defaultKeys.data(), qsizetype(hotKey.defaultKeys.size())),
                QKeySequence::PortableText),
            [this, action] { postHotKeyAction(action); },
            shortcutCaption(QString::fromUtf8(hotKey.name.data(), qsizetype(hotKey.name.size()))));
    }
    // The portal answers later; it says then whether it took the keys.
    if (shortcuts_.route() == GlobalShortcuts::Route::none) reportNoRoute();
}

void HotKeyFactory::reportPortalState() {
    const ShortcutPortal* portal = shortcuts_.portal();
    if (!portal) return;
    switch (portal->state()) {
        case ShortcutPortal::State::missing:
        case ShortcutPortal::State::failed:
        case ShortcutPortal::State::cancelled:
            reportNoRoute();
            break;
        default:
            break;
    }
}

// Never silent: where no key reaches us, the user hears once how else to
// call the panel up.
void HotKeyFactory::reportNoRoute() {
    if (std::exchange(noRouteReported_, true)) return;
    toaster_.show({Toaster::Kind::warning, LocalizedText::hotKeysUnavailable.value(),
                   HotKeyTexts::shortcutsUseCommand.value(), noRouteSeconds});
}

void HotKeyFactory::reportRefusal(const QString&, const QString& keys) {
    toaster_.show({Toaster::Kind::warning, LocalizedText::hotKeyTaken.value(),
                   LocalizedText::hotKeyChangeWhere.value() + " " + keys.toStdString(), 3});
}

std::vector<QShortcut*> HotKeyFactory::addPageShortcuts(QWidget* window, HotKeyBus& bus) {
    struct Row {
        QKeySequence keys;
        HotKeyAction action;
    };
    const Row rows[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_BracketRight), HotKeyAction::nextPage},
        {QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), HotKeyAction::previousPage},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), HotKeyAction::newPage},
    };
    std::vector<QShortcut*> made;
    for (const auto& row : rows) {
        auto* shortcut = new QShortcut(row.keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        const auto action = row.action;
        QObject::connect(shortcut, &QShortcut::activated, window,
                         [&bus, action] { bus.publish(action); });
        made.push_back(shortcut);
    }
    return made;
}

}  // namespace morlane
