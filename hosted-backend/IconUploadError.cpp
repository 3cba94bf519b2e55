/*
 * Chooses the message for each reason an icon is refused and stores it when the error is built, so
 * that what() can return a pointer into the object's own string.
 */
#include "hosted-backend/IconUploadError.h"

#include "foundation/LocalizedText.h"

namespace morlane {

namespace {

const LocalizedText& textOf(IconUploadError::Kind kind) {
    using Kind = IconUploadError::Kind;
    switch (kind) {
        case Kind::urlNotImage:
            return LocalizedText::urlNotImage;
        case Kind::unsupportedType:
            return LocalizedText::iconTypeUnsupported;
        case Kind::imageTooLarge:
            return LocalizedText::imageLessThan300;
        case Kind::fileTooLarge:
            return LocalizedText::iconFileTooLarge;
        case Kind::fail:
            return LocalizedText::uploadFail;
    }
    // A value outside the enumeration gets the same general message as fail.
    return LocalizedText::uploadFail;
}

}  // namespace

IconUploadError::IconUploadError(Kind kind) : kind_(kind), message_(textOf(kind).value()) {}

}  // namespace morlane
