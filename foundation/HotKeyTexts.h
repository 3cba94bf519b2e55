#pragma once

#include "foundation/LocalizedText.h"

namespace morlane {

// The texts of the hot-key recorders, of the ways the hot keys reach the
// program on each kind of session, and of the hot corner where it cannot
// work. Listed in `LocalizedText::all()` with the others. Like every text
// they take no arguments: keys or a caption shown with one follow it.
struct HotKeyTexts {
    static const LocalizedText recordingShortcut;
    static const LocalizedText clearShortcut;
    static const LocalizedText resetShortcut;
    static const LocalizedText shortcutHeldElsewhere;
    static const LocalizedText shortcutStillInUse;
    static const LocalizedText shortcutNotGrabbed;
    static const LocalizedText shortcutNeedsModifier;
    static const LocalizedText shortcutTaken;
    static const LocalizedText shortcutUnsupported;
    static const LocalizedText shortcutsByDesktop;
    static const LocalizedText shortcutsAskingDesktop;
    static const LocalizedText shortcutsUseCommand;
    static const LocalizedText triggerNotAssigned;
    static const LocalizedText hotCornerUnavailable;
};

}  // namespace morlane
