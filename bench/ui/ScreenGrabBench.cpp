// What a screenshot costs at the size of the screen this runs on: the grab
// of the whole screen from the X server, and the PNG written from it (which
// the program does on a worker thread, so the panel never waits for it).
// The screen shows a desktop-like picture (wallpaper, windows of text and a
// photo) so the encoder meets what it meets in use.
//
// Run under Xvfb at 1280 × 1024 and at 3840 × 2160:
// bench/ui/run-screen-grab-bench.sh. Target: the grab of a 4K screen in
// about 20 ms; the write may take longer, off the main thread. The grab is
// measured through the server's shared memory (the program's route) and
// through the toolkit's own request over the socket (its fallback).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "platform/qt/ScreenGrab.h"

namespace {

// A desktop: a gradient wallpaper, a few windows full of text and one with
// a photo's worth of noisy colour.
QImage desktopPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient wallpaper(0, 0, size.width(), size.height());
    wallpaper.setColorAt(0, QColor(40, 70, 120));
    wallpaper.setColorAt(1, QColor(150, 90, 60));
    painter.fillRect(image.rect(), wallpaper);
    const int columns = 3;
    const int windowWidth = size.width() / (columns + 1);
    const int windowHeight = size.height() / 2;
    for (int i = 0; i < columns; ++i) {
        const QRect window(40 + i * (windowWidth + 30), 60 + (i % 2) * 80, windowWidth,
                           windowHeight);
        painter.fillRect(window, QColor(250, 250, 248));
        painter.fillRect(window.adjusted(0, 0, 0, -(window.height() - 28)), QColor(220, 220, 225));
        painter.setPen(QColor(30, 30, 30));
        for (int y = window.top() + 48, line = 0; y < window.bottom() - 10; y += 18, ++line)
            painter.drawText(window.left() + 12, y,
                             QStringLiteral("%1  The quick brown fox jumps over the lazy dog, "
                                            "then writes a reply of some length.")
                                 .arg(line));
    }
    QRandomGenerator random(7);
    const QRect photo(size.width() / 2, size.height() / 2, size.width() / 3, size.height() / 3);
    for (int y = photo.top(); y < photo.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = photo.left(); x < photo.right(); ++x) {
            const int base = (x * 3 + y * 2) % 256;
            const int noise = int(random.bounded(24));
            row[x] = qRgb(base, (base + noise) % 256, (255 - base + noise) % 256);
        }
    }
    return image;
}

// The picture on screen, full size, so the X server holds it.
class Desktop final : public QWidget {
public:
    explicit Desktop(QImage picture) : picture_(std::move(picture)) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(QRect(QPoint(0, 0), picture_.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

private:
    QImage picture_;
};

QString sizeLabel(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

using Route = morlane::ScreenGrab::Route;

// The grab the program makes (through the server's shared memory where it
// can), or the toolkit's own for comparison. `firstOfCapture`: every grab
// by a new object, as the first screen of each capture is (its segment is
// made and mapped afresh); otherwise one object grabs again and again.
void BM_GrabWholeScreen(benchmark::State& state, Route route, bool firstOfCapture) {
    QScreen* screen = QGuiApplication::primaryScreen();
    Desktop desktop(desktopPicture(screen->size()));
    desktop.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
    auto grab = std::make_unique<morlane::ScreenGrab>(route);
    grab->grab(*screen);  // the object's first grab is not counted here
    for (auto _ : state) {
        if (firstOfCapture) grab = std::make_unique<morlane::ScreenGrab>(route);
        QImage image = grab->grab(*screen);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (grab->lastRoute() != route) state.SkipWithError("the grab took the other route");
    state.SetLabel(sizeLabel(screen->size()).toStdString());
}

void BM_WriteScreenshotPng(benchmark::State& state) {
    const QSize size = QGuiApplication::primaryScreen()->size();
    const QImage picture = desktopPicture(size);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Screen Shot.png"));
    qint64 bytes = 0;
    for (auto _ : state) {
        QImageWriter writer(file, "png");
        if (!writer.write(picture)) state.SkipWithError("the PNG was not written");
        bytes = QFileInfo(file).size();
    }
    state.counters["png_kB"] = double(bytes) / 1024.0;
    state.SetLabel(sizeLabel(size).toStdString());
}

}  // namespace

BENCHMARK_CAPTURE(BM_GrabWholeScreen, toolkit, Route::toolkit, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GrabWholeScreen, sharedMemory, Route::sharedMemory, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GrabWholeScreen, sharedMemoryFirstOfCapture, Route::sharedMemory, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteScreenshotPng)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
