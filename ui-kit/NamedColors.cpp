/*
 * Holds a light and a dark value for each named colour and hands out one shared ColorAsset per
 * accessor. An accessor passes only the name; the asset finds its row through table() on its first
 * read. The two spellings must therefore match exactly, and a mismatch shows only at that read,
 * when the program stops.
 */
#include "ui-kit/NamedColors.h"

#include <array>

namespace morlane {

namespace {

// The text colour and the background colour of each scheme, and tints made
// from them, so the dark values mirror the light ones. Text on background
// keeps well above 4.5:1 in both.
constexpr QRgb ink = qRgb(0x1d, 0x1d, 0x1f);
// In the dark scheme ink is the light colour and paper the dark one, so a name such as
// system-black gives near-white there.
constexpr QRgb inkDark = qRgb(0xf2, 0xf2, 0xf4);
constexpr QRgb paper = qRgb(0xff, 0xff, 0xff);
constexpr QRgb paperDark = qRgb(0x1f, 0x1f, 0x22);

// Replaces the alpha and keeps the colour. Alpha runs from 0 to 255, so 51 is 20 percent and 204
// is 80, while 26 and 77 are rounded from 10 and 30.
constexpr QRgb withAlpha(QRgb colour, int alpha) {
    return qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha);
}

// Each row is a name, its light value and its dark value. The lookup takes the first match, so a
// second row with the same name would have no effect. The array's size follows from its rows.
constexpr std::array colourTable{
    NamedColorValues{"blue-400", qRgb(0x4a, 0x90, 0xe2), qRgb(0x7a, 0xb2, 0xf5)},
    NamedColorValues{"gray-brown", qRgb(0x85, 0x7b, 0x70), qRgb(0xa8, 0x9e, 0x93)},
    NamedColorValues{"orange-600", qRgb(0xe0, 0x5a, 0x12), qRgb(0xf5, 0x82, 0x2a)},
    NamedColorValues{"system-black-10", withAlpha(ink, 26), withAlpha(inkDark, 26)},
    NamedColorValues{"system-black-20", withAlpha(ink, 51), withAlpha(inkDark, 51)},
    NamedColorValues{"system-black-80", withAlpha(ink, 204), withAlpha(inkDark, 204)},
    NamedColorValues{"system-black", ink, inkDark},
    NamedColorValues{"system-white-30", withAlpha(paper, 77), withAlpha(paperDark, 77)},
    NamedColorValues{"system-white", paper, paperDark},
    NamedColorValues{"white-gray-500", qRgb(0xf3, 0xf3, 0xf5), qRgb(0x2b, 0x2b, 0x2f)},
    // Symbol tints, a little lighter in the dark so they keep their weight
    // on a dark background.
    NamedColorValues{"green", qRgb(0x2e, 0xb8, 0x4e), qRgb(0x3c, 0xd0, 0x63)},
    NamedColorValues{"orange", qRgb(0xf5, 0x8f, 0x00), qRgb(0xff, 0xa2, 0x1a)},
    NamedColorValues{"red", qRgb(0xe5, 0x39, 0x35), qRgb(0xff, 0x52, 0x4a)},
    NamedColorValues{"blue", qRgb(0x1a, 0x73, 0xe8), qRgb(0x4a, 0x9a, 0xff)},
};

}  // namespace

// The span refers to static storage, so it stays valid for as long as the program runs.
std::span<const NamedColorValues> NamedColors::table() {
    return colourTable;
}

// The asset is built on the first call, which is thread-safe for a local static, and later calls
// return the same object. DynamicColor keeps a pointer to it, so it must outlive the views. The
// other accessors work the same way.
const ColorAsset& NamedColors::blue400() {
    static const ColorAsset asset("blue-400");
    return asset;
}

const ColorAsset& NamedColors::grayBrown() {
    static const ColorAsset asset("gray-brown");
    return asset;
}

const ColorAsset& NamedColors::orange600() {
    static const ColorAsset asset("orange-600");
    return asset;
}

// BoxView draws its outline in this; being translucent, it lets some of what lies beneath show
// through.
const ColorAsset& NamedColors::systemBlack10() {
    static const ColorAsset asset("system-black-10");
    return asset;
}

const ColorAsset& NamedColors::systemBlack20() {
    static const ColorAsset asset("system-black-20");
    return asset;
}

const ColorAsset& NamedColors::systemBlack80() {
    static const ColorAsset asset("system-black-80");
    return asset;
}

const ColorAsset& NamedColors::systemBlack() {
    static const ColorAsset asset("system-black");
    return asset;
}

const ColorAsset& NamedColors::systemWhite30() {
    static const ColorAsset asset("system-white-30");
    return asset;
}

const ColorAsset& NamedColors::systemWhite() {
    static const ColorAsset asset("system-white");
    return asset;
}

// The fill a BoxView has until another is set.
const ColorAsset& NamedColors::whiteGray500() {
    static const ColorAsset asset("white-gray-500");
    return asset;
}

const ColorAsset& NamedColors::green() {
    static const ColorAsset asset("green");
    return asset;
}

// Names are compared whole, so this never picks up the orange-600 row.
const ColorAsset& NamedColors::orange() {
    static const ColorAsset asset("orange");
    return asset;
}

const ColorAsset& NamedColors::red() {
    static const ColorAsset asset("red");
    return asset;
}

// FocusMarkView draws its outline in this colour.
const ColorAsset& NamedColors::blue() {
    static const ColorAsset asset("blue");
    return asset;
}

}  // namespace morlane
