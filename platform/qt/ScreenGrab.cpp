#include "platform/qt/ScreenGrab.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSysInfo>
#include <cstdlib>
#include <memory>
#include <utility>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <xcb/shm.h>

namespace morlane {
namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

std::optional<QImage> fail(QString* failure, const char* reason) {
    if (failure != nullptr) *failure = QString::fromLatin1(reason);
    return std::nullopt;
}

// The segment's memory can only be shared with a server on this machine; a
// display reached over the network would refuse the segment (or, worse, see
// another one of the same number).
bool isLocal(xcb_connection_t* connection) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address),
                      &length) != 0)
        return false;
    return address.ss_family == AF_UNIX;
}

const xcb_screen_t* screenOfRoot(const xcb_setup_t* setup, xcb_window_t root) {
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
        if (it.data->root == root) return it.data;
    return nullptr;
}

const xcb_visualtype_t* rootVisual(const xcb_screen_t& screen) {
    for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem;
         xcb_depth_next(&depth))
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
             xcb_visualtype_next(&visual))
            if (visual.data->visual_id == screen.root_visual) return visual.data;
    return nullptr;
}

int bitsPerPixelOfDepth(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem;
         xcb_format_next(&format))
        if (format.data->depth == depth) return format.data->bits_per_pixel;
    return 0;
}

// Depth 24 in 32-bit pixels whose bytes, read as a 32-bit number on this
// machine, are 0x??RRGGBB: what Format_RGB32 holds, once the unused top
// byte is set. Anything else is left to the toolkit, which converts.
bool hasCommonLayout(const xcb_setup_t* setup, const xcb_screen_t& screen) {
    if (screen.root_depth != 24 || bitsPerPixelOfDepth(setup, 24) != 32) return false;
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    const xcb_visualtype_t* visual = rootVisual(screen);
    // (A DirectColor visual's pixels go through a colour map first.)
    return visual != nullptr && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
           visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
           visual->blue_mask == 0xff;
}

// Sets the byte above blue, green and red, which the server leaves as it
// likes and Format_RGB32 wants 0xff, while copying out of the segment.
void copyOpaque(const uchar* from, uchar* to, std::size_t count) {
    const auto* source = reinterpret_cast<const quint32*>(from);
    auto* target = reinterpret_cast<quint32*>(to);
    for (std::size_t i = 0; i < count; ++i) target[i] = source[i] | 0xff000000u;
}

}  // namespace

// A private SysV segment mapped here and attached by the server. Its name
// goes as soon as the server has (or has refused) it, so the kernel frees it
// when the last mapping goes, even if this process dies on the way.
class ScreenGrab::Segment {
public:
    Segment(xcb_connection_t* connection, std::size_t bytes) : connection_(connection) {
        const int name = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (name < 0) return;
        void* address = ::shmat(name, nullptr, 0);
        if (address != reinterpret_cast<void*>(-1)) {
            address_ = static_cast<uchar*>(address);
            bytes_ = bytes;
            const xcb_shm_seg_t id = xcb_generate_id(connection);
            xcb_generic_error_t* error = xcb_request_check(
                connection, xcb_shm_attach_checked(connection, id, std::uint32_t(name), 0));
            if (error == nullptr) id_ = id;
            std::free(error);
        }
        ::shmctl(name, IPC_RMID, nullptr);
    }
    ~Segment() {
        if (id_ != 0 && xcb_connection_has_error(connection_) == 0) {
            // An error here would only tell that the server let go already.
            xcb_discard_reply(connection_, xcb_shm_detach_checked(connection_, id_).sequence);
            xcb_flush(connection_);
        }
        if (address_ != nullptr) ::shmdt(address_);
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Mapped here and attached by the server.
    bool usable() const { return id_ != 0; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_shm_seg_t id() const { return id_; }
    const uchar* address() const { return address_; }
    std::size_t bytes() const { return bytes_; }

private:
    xcb_connection_t* connection_;
    xcb_shm_seg_t id_ = 0;
    uchar* address_ = nullptr;
    std::size_t bytes_ = 0;
};

ScreenGrab::ScreenGrab(Route preferred) : preferred_(preferred) {}

ScreenGrab::~ScreenGrab() = default;

bool ScreenGrab::ensureSegment(xcb_connection_t* connection, std::size_t bytes, QString* failure) {
    if (segment_ && segment_->connection() == connection && segment_->bytes() >= bytes) return true;
    segment_.reset();  // the old one goes first: two 4K screens' worth is a lot
    auto segment = std::make_unique<Segment>(connection, bytes);
    if (!segment->usable()) {
        fail(failure, segment->address() == nullptr ? "no shared memory segment"
                                                    : "the X server refused the segment");
        return false;
    }
    segment_ = std::move(segment);
    return true;
}

std::optional<QImage> ScreenGrab::grabRootRegion(xcb_connection_t* connection, xcb_window_t root,
                                                 QRect native, QString* failure) {
    if (connection == nullptr || xcb_connection_has_error(connection) != 0)
        return fail(failure, "no connection to the X server");
    if (native.isEmpty()) return fail(failure, "an empty region");
    if (!isLocal(connection)) return fail(failure, "the display is not local");
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0)
        return fail(failure, "the X server has no shared-memory extension");
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = screenOfRoot(setup, root);
    if (screen == nullptr) return fail(failure, "not a root window");
    if (!hasCommonLayout(setup, *screen))
        return fail(failure, "the root window's pixels have another layout");

    const std::size_t count = std::size_t(native.width()) * std::size_t(native.height());
    if (!ensureSegment(connection, count * 4, failure)) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(
        xcb_shm_get_image_reply(
            connection,
            xcb_shm_get_image(connection, root, std::int16_t(native.x()), std::int16_t(native.y()),
                              std::uint16_t(native.width()), std::uint16_t(native.height()), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->id(), 0),
            &error),
        &std::free);
    if (error != nullptr) {
        std::free(error);
        return fail(failure, "the X server refused to read the region");
    }
    if (!reply || reply->depth != 24 || reply->size < count * 4)
        return fail(failure, "the X server sent no image");
    QImage image(native.size(), QImage::Format_RGB32);
    if (image.isNull()) return fail(failure, "no memory for the image");
    copyOpaque(segment_->address(), image.bits(), count);
    return image;
}

std::optional<QImage> ScreenGrab::grabShared(QScreen& screen) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return std::nullopt;
    // With more than one X screen nothing public tells which root this
    // screen is on; the toolkit knows.
    const auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (roots.rem != 1) return std::nullopt;
    // The toolkit keeps a screen's top-left corner in the server's pixels and
    // scales only its size.
    const QRect logical = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    const QRect native(logical.topLeft(),
                       QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    auto image = grabRootRegion(connection, roots.data->root, native);
    if (image) image->setDevicePixelRatio(ratio);
    return image;
}

QImage ScreenGrab::grab(QScreen& screen) {
    if (preferred_ == Route::sharedMemory) {
        if (auto image = grabShared(screen)) {
            lastRoute_ = Route::sharedMemory;
            return std::move(*image);
        }
    }
    lastRoute_ = Route::toolkit;
    return screen.grabWindow(0).toImage();
}

}  // namespace morlane
