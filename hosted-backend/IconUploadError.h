#pragma once

#include <exception>
#include <string>

#include "foundation/AppError.h"

namespace morlane {

// Why a chosen picture cannot become a tab icon, found before anything is
// sent. The icon picker shows the message.
class IconUploadError : public std::exception, public AppError {
public:
    enum class Kind {
        urlNotImage,      // no picture at all (an empty file too)
        unsupportedType,  // a picture, but not a PNG, JPEG, GIF or WebP one
        imageTooLarge,    // wider or taller than the largest icon
        fileTooLarge,     // more bytes than an icon may have
        fail,
    };

    explicit IconUploadError(Kind kind);

    Kind kind() const noexcept { return kind_; }
    std::string message() const override { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    Kind kind_;
    std::string message_;
};

}  // namespace morlane
