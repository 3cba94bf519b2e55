/*
 * Gives each kind its localized text, read once in the constructor, so message() and what() keep
 * the wording from when the error was made.
 */
#include "library/core/ChatPromoptError.h"

#include "foundation/LocalizedText.h"

namespace morlane {

namespace {

const LocalizedText& textOf(ChatPromoptError::Kind kind) {
    switch (kind) {
        case ChatPromoptError::Kind::chooseIcon:
            return LocalizedText::selectIcon;
        case ChatPromoptError::Kind::nameEmpty:
            return LocalizedText::nameShouldNotEmpty;
        case ChatPromoptError::Kind::promptEmpty:
            return LocalizedText::promptShouldNotEmpty;
        case ChatPromoptError::Kind::apiDiff:
            break;
    }
    // Reached by apiDiff through its break, and by a value outside the enumeration.
    return LocalizedText::chatDiffAssistantWarn;
}

}  // namespace

ChatPromoptError::ChatPromoptError(Kind kind) : kind_(kind), message_(textOf(kind).value()) {}

}  // namespace morlane
