// Shows colour patches near the top-left corner of every screen of the
// display it is started on, grabs each screen through the server's shared
// memory and through the toolkit, and prints what it found, one line a
// screen and route:
//   screen=<n> x=<> y=<> ratio=<> asked=<route> took=<route> width=<>
//   height=<> imageRatio=<> format=<> same=<0|1> pixels=<hex,...>
// `pixels` are the raw 32-bit values at the corners of each patch (top-left,
// bottom-right); `same` tells whether the region of the patches equals the
// toolkit's grab. Exits 2 when the patches never showed.
#include <QApplication>
#include <QDeadlineTimer>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/qt/ScreenGrab.h"
#include "tests/platform/qt/ColourPatches.h"

namespace {

using morlane::ScreenGrab;
using morlane::test::colourPatches;

// Where the patches go on a screen, in its own logical pixels.
const QPoint offset(37, 23);

const char* nameOf(ScreenGrab::Route route) {
    return route == ScreenGrab::Route::sharedMemory ? "shared" : "toolkit";
}

quint32 rawPixel(const QImage& image, QPoint logical, qreal ratio) {
    const QPoint at(qRound(logical.x() * ratio), qRound(logical.y() * ratio));
    if (!image.rect().contains(at)) return 0;
    return reinterpret_cast<const quint32*>(image.constScanLine(at.y()))[at.x()];
}

bool patchesShow(QScreen& screen) {
    const QImage image = screen.grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    return (rawPixel(image, offset, screen.devicePixelRatio()) | 0xff000000u) ==
           colourPatches()[0].colour;
}

void report(int number, QScreen& screen, ScreenGrab::Route route, const QImage& image,
            const QImage& toolkit, ScreenGrab::Route took) {
    const qreal ratio = screen.devicePixelRatio();
    const QRect patches(QPoint(qRound(offset.x() * ratio), qRound(offset.y() * ratio)),
                        QSize(qRound(120 * ratio), qRound(80 * ratio)));
    std::printf(
        "screen=%d x=%d y=%d ratio=%g asked=%s took=%s width=%d height=%d imageRatio=%g "
        "format=%d same=%d pixels=",
        number, screen.geometry().x(), screen.geometry().y(), ratio, nameOf(route), nameOf(took),
        image.width(), image.height(), image.devicePixelRatio(), int(image.format()),
        image.copy(patches) == toolkit.copy(patches) ? 1 : 0);
    for (const auto& patch : colourPatches())
        for (QPoint corner : {patch.where.topLeft(), patch.where.bottomRight()})
            std::printf("%08x,", rawPixel(image, offset + corner, ratio));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const auto screens = QGuiApplication::screens();
    std::vector<std::unique_ptr<morlane::test::ColourPatches>> windows;
    for (QScreen* screen : screens) {
        windows.push_back(
            std::make_unique<morlane::test::ColourPatches>(screen->geometry().topLeft() + offset));
        windows.back()->show();
    }
    QDeadlineTimer deadline(15000);
    const auto allShow = [&] {
        for (QScreen* screen : screens)
            if (!patchesShow(*screen)) return false;
        return true;
    };
    while (!allShow()) {
        if (deadline.hasExpired()) return 2;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (int i = 0; i < screens.size(); ++i) {
        ScreenGrab toolkitGrab(ScreenGrab::Route::toolkit);
        const QImage toolkit = toolkitGrab.grab(*screens[i]);
        ScreenGrab sharedGrab(ScreenGrab::Route::sharedMemory);
        const QImage shared = sharedGrab.grab(*screens[i]);
        report(i, *screens[i], ScreenGrab::Route::sharedMemory, shared, toolkit,
               sharedGrab.lastRoute());
        report(i, *screens[i], ScreenGrab::Route::toolkit, toolkit, toolkit,
               toolkitGrab.lastRoute());
    }
    return 0;
}
