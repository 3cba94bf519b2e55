/*
 * Brings up an X server, then a window manager, then on request a tray host, and answers questions
 * about what a display shows. The constructor runs these steps in order, waits at each until the
 * new process can be seen to do its work, and stops at the first failure with the reason in
 * failure_. display_ is filled once the server has confirmed its number, and the helpers are
 * started with it. The static queries share no state: each opens its own connection to the display
 * named, asks, and disconnects, so a display that cannot be reached simply gives an empty answer.
 */
#include "tests/app/PrivateDesktop.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace morlane::test {

namespace {

using Connection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;

// xcb_connect returns an object even when it fails, so the error has to be asked for; the reset
// turns it into a null pointer, which is what callers test.
Connection connectTo(const QString& display) {
    Connection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) connection.reset();
    return connection;
}

// libxcb hands out replies from malloc, to be released with free. A failed request gives a null
// reply, so callers test the owner before reading it.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, std::free);
}

// The root of the first screen. The setup data belongs to the connection, so nothing is freed
// here.
xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The 0 has the server create a name it does not know yet. Asking before the window manager runs
// thus still gives a usable atom, and the property read with it comes back empty.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Polls every 50 ms, for at most `milliseconds`.
template <class Condition>
bool within(int milliseconds, Condition condition) {
    // The condition is tested before the clock, so it runs at least once. Time spent inside it
    // counts too, and a slow one can overrun the limit.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QThread::msleep(50);
    }
    return true;
}

}  // namespace

PrivateDesktop::PrivateDesktop(Options options) : options_(options) {
    // A display number far from the low ones other test desktops and
    // compositors on this machine take first; one in use makes the server
    // leave at once, and the next is tried.
    for (int attempt = 0; attempt < 20 && display_.isEmpty(); ++attempt) {
        // Gives 400 to 899. Process 1234 starts at 400 + 8638 % 500 = 538 and goes on to 591;
        // since 53 and 500 share no factor, the twenty attempts all differ.
        const int number = 400 + int((QCoreApplication::applicationPid() * 7 + attempt * 53) % 500);
        if (startServer(number)) display_ = QStringLiteral(":%1").arg(number);
    }
    if (display_.isEmpty()) {
        failure_ = "Xvfb found no free display: " + server_.readAllStandardError().toStdString();
        return;
    }

    if (!startHelper(windowManager_, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}))
        return;
    // A loaded machine may take its time: the window manager is up once it
    // names its check window on the root. One that has ended will not.
    const bool managed = within(
        60000, [&] { return windowManagerRuns(display_) || windowManager_.waitForFinished(0); });
    // The wait also ends when openbox does, so the state tells the two cases apart. With no event
    // loop turning, the waitForFinished(0) in the poll is what lets QProcess notice the end.
    if (!managed || windowManager_.state() == QProcess::NotRunning) {
        failure_ = "openbox did not take the screen " + display_.toStdString() +
                   (windowManager_.state() == QProcess::NotRunning
                        ? ", it ended with " + std::to_string(windowManager_.exitCode())
                        : std::string(", it still runs"));
        return;
    }
    if (!options_.trayHost) return;
    if (!startHelper(
            tray_, QStringLiteral("trayer"),
            {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
             QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
             QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("false")}))
        return;
    // Programs find a tray through the owner of this selection, so a started process is not
    // enough: a program launched before the claim would see no tray.
    const bool tray = within(60000, [&] {
        return selectionIsOwned(display_, "_NET_SYSTEM_TRAY_S0") || tray_.waitForFinished(0);
    });
    if (!tray || tray_.state() == QProcess::NotRunning) failure_ = "trayer did not take the tray";
}

bool PrivateDesktop::startServer(int number) {
    // The server prints its display number on the descriptor given, once it
    // takes connections. It must not reset when its last client leaves: the
    // checks below connect and leave before the window manager is there,
    // and a server resetting closes the connection the window manager opens
    // meanwhile (which then ends, saying so only on its standard output).
    server_.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral(":%1").arg(number), QStringLiteral("-noreset"),
         QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"),
         QStringLiteral("%1x%2x24").arg(options_.screen.width()).arg(options_.screen.height()),
         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // This shows only that the program was launched; a display number already in use comes out
    // later, as an early exit.
    if (!server_.waitForStarted(10000)) return false;
    QByteArray said;
    // The line may arrive in pieces, so the output is gathered. The result is not needed, as the
    // check below judges both the text and the state.
    within(20000, [&] {
        server_.waitForReadyRead(50);
        said += server_.readAllStandardOutput();
        return said.contains('\n') || server_.state() == QProcess::NotRunning;
    });
    // For number 538 the server must have said "538" and still be running.
    if (said.trimmed() == QByteArray::number(number) && server_.state() == QProcess::Running)
        return true;
    // The same QProcess serves the next attempt, and it cannot be started again until the old
    // server has ended.
    server_.kill();
    server_.waitForFinished(5000);
    return false;
}

// Needs display_ to be set. Success means only that the program was launched; the caller waits for
// its sign on the display. The changed environment reaches the child alone.
bool PrivateDesktop::startHelper(QProcess& process, const QString& program,
                                 const QStringList& arguments) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    // Its own settings and caches: the test desktop's window managers keep
    // theirs in the shared home.
    const QString folder = QString::fromStdString(files_.path().string());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    process.setProcessEnvironment(environment);
    // Nobody reads a helper's output: errors go straight to the test's own, and the rest is
    // dropped instead of collecting in a buffer.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (process.waitForStarted(10000)) return true;
    failure_ = program.toStdString() + " did not start";
    return false;
}

PrivateDesktop::~PrivateDesktop() {
    // Last started, first stopped.
    for (QProcess* process : {&tray_, &windowManager_, &server_}) {
        // Also passes over what an early failure in the constructor left unstarted.
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QImage PrivateDesktop::grab(const QString& display, unsigned window) {
    const Connection connection = connectTo(display);
    if (!connection) return {};
    xcb_connection_t* c = connection.get();
    // Window 0 stands for the whole screen.
    const xcb_window_t target = window ? window : rootOf(c);
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, target), nullptr));
    if (!geometry) return {};
    // The server refuses a window that is unmapped or reaches past the screen's edge; the reply is
    // then null and so is the picture.
    auto image = own(xcb_get_image_reply(c,
                                         xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, target, 0, 0,
                                                       geometry->width, geometry->height, ~0u),
                                         nullptr));
    if (!image) return {};
    const int width = geometry->width;
    const int height = geometry->height;
    const auto length = xcb_get_image_data_length(image.get());
    // Guards the four-byte layout assumed below: 1280 by 1024 needs 5242880 bytes, and dividing by
    // the height gives lines of 5120.
    if (length < width * height * 4) return {};
    // 24 and 32 bit deep windows both come as four bytes a pixel, blue first.
    const QImage view(xcb_get_image_data(image.get()), width, height, length / height,
                      QImage::Format_RGB32);
    // The view only borrows the reply's memory, which is freed on return, so the pixels must be
    // copied.
    return view.copy();
}

QRect PrivateDesktop::placeOf(const QString& display, unsigned window) {
    const Connection connection = connectTo(display);
    if (!connection) return {};
    xcb_connection_t* c = connection.get();
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // The geometry's own position is relative to the parent, which is the frame once a window
    // manager has put one around the window. Translating the corner 0,0 to the root gives the
    // place on the screen.
    auto origin = own(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, rootOf(c), 0, 0), nullptr));
    if (!geometry || !origin) return {};
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

bool PrivateDesktop::windowManagerRuns(const QString& display) {
    const Connection connection = connectTo(display);
    if (!connection) return false;
    xcb_connection_t* c = connection.get();
    auto property = own(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0,
                         1),
        nullptr));
    // One window id is four bytes; a property that is absent or of another type has length 0.
    return property && xcb_get_property_value_length(property.get()) == 4;
}

bool PrivateDesktop::selectionIsOwned(const QString& display, const char* name) {
    const Connection connection = connectTo(display);
    if (!connection) return false;
    xcb_connection_t* c = connection.get();
    auto owner =
        own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, name)), nullptr));
    // A selection without an owner is a normal reply naming no window, not an error.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

std::vector<unsigned> PrivateDesktop::stacking(const QString& display) {
    std::vector<unsigned> windows;
    const Connection connection = connectTo(display);
    if (!connection) return windows;
    xcb_connection_t* c = connection.get();
    // The length is in units of four bytes, so up to 1024 windows are read.
    auto property = own(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0,
                         1024),
        nullptr));
    if (!property) return windows;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
    // Bytes to ids: 12 bytes are 3 windows. A property not set gives 0 and an empty list, the same
    // answer as an unreachable display.
    const int count = xcb_get_property_value_length(property.get()) / 4;
    windows.assign(ids, ids + count);
    return windows;
}

}  // namespace morlane::test
