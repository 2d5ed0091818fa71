/*
 * Runs an Xvfb server as a child process and reads its screen and windows over one XCB connection,
 * while pointer and keyboard input goes through short xdotool runs aimed at the same display.
 * start() has to succeed first, as it sets the connection, root window and name that the other
 * calls use. For full screen, answerFullScreenRequests() subscribes to the root window once, and
 * handleWindowRequests() then has to be called repeatedly to work through the events. Saved window
 * frames and the keys given to characters carry over between calls.
 */
#include "x_display.h"

#include "support/event_loop.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace xtest {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of r, which XCB allocates with malloc. Null is fine: the deleter is not run for
// it, so a failed request gives a Reply that tests false.
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

} // namespace

XDisplay::~XDisplay()
{
    // xcb_connect() returns an object even when connecting fails, and that needs disconnecting
    // too. Null means start() never got that far.
    if (m_connection) xcb_disconnect(m_connection);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) m_server.kill();
        m_server.waitForFinished(5000);
    }
}

// Returns an empty string on success. Launching the server and waiting for its number each get the
// full timeoutMs, so a failing start can take about twice that.
QString XDisplay::start(QSize screen, int timeoutMs)
{
    m_screenSize = screen;
    // -displayfd: the server picks a free display and writes its number once it accepts
    // clients; -noreset keeps it up between the app's runs.
    m_server.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(timeoutMs))
        return QStringLiteral("Xvfb did not start (install it with scripts/install-deps.sh): ") +
               m_server.errorString();
    // Output can come in pieces, so it is gathered until the newline shows the number is complete:
    // stopping at "1" with "07" still to come would give display 1 instead of 107. A server that
    // exits ends the wait early.
    QByteArray out;
    testsupport::waitUntil(
        [&] {
            out += m_server.readAllStandardOutput();
            return out.contains('\n') || m_server.state() == QProcess::NotRunning;
        },
        timeoutMs);
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("Xvfb gave no display: ") +
               QString::fromLocal8Bit(m_server.readAllStandardError());
    m_name = QStringLiteral(":%1").arg(number);
    int screenNumber = 0;
    m_connection = xcb_connect(m_name.toLatin1().constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return QStringLiteral("cannot connect to ") + m_name;
    // The setup lists the screens in order, so screenNumber steps from the first one reach the
    // screen that xcb_connect() chose.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    return {};
}

XDisplay::Window XDisplay::topWindow() const
{
    // Starts with area 0, so an empty window is never chosen; of two equally large windows the
    // lower one stays, as the comparison is strict.
    Window best;
    for (const Window &w : shownWindows()) {
        if (qint64(w.frame.width()) * w.frame.height() >
            qint64(best.frame.width()) * best.frame.height())
            best = w;
    }
    return best;
}

// The list is a snapshot built from several requests. A window can vanish between them; its null
// reply then drops it from the list without ending the loop.
std::vector<XDisplay::Window> XDisplay::shownWindows() const
{
    std::vector<Window> shown;
    auto tree =
        reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree) return shown;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = reply(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        auto geometry = reply(xcb_get_geometry_reply(
            m_connection, xcb_get_geometry(m_connection, children[i]), nullptr));
        if (!geometry) continue;
        shown.push_back(
            {children[i], QRect(geometry->x, geometry->y, geometry->width, geometry->height)});
    }
    return shown;
}

bool XDisplay::answerFullScreenRequests()
{
    // The 0 lets the server create an atom that no client has named yet, so it does not matter
    // whether the app has started. A failed request gives 0, which is no valid atom.
    const auto atom = [&](const char *name) -> unsigned {
        auto answer = reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
            nullptr));
        return answer ? answer->atom : 0;
    };
    m_stateAtom = atom("_NET_WM_STATE");
    m_fullScreenAtom = atom("_NET_WM_STATE_FULLSCREEN");
    // A window asks the window manager by a message sent to the root window for whoever
    // watches its own changes or its children's: Qt sends it for the former.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const auto error =
        reply(xcb_request_check(m_connection, xcb_change_window_attributes_checked(
                                                  m_connection, m_root, XCB_CW_EVENT_MASK, &mask)));
    return !error && m_stateAtom && m_fullScreenAtom;
}

// Handles the events that have arrived and returns without waiting for more. A window counts as
// full screen exactly as long as m_normalFrames has an entry for it.
void XDisplay::handleWindowRequests()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const auto owned = reply(event);
        // The top bit marks an event sent by a client rather than made by the server. A client
        // message sent that way has type 33 + 128 = 161, and the mask brings it back to 33.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        const uint32_t *data = message->data.data32;
        if (message->type != m_stateAtom || message->format != 32 ||
            (data[1] != m_fullScreenAtom && data[2] != m_fullScreenAtom))
            continue;
        const xcb_window_t target = message->window;
        const bool full = m_normalFrames.contains(target);
        // 0 removes the state, 1 adds it, 2 toggles it.
        const bool wanted = data[0] == 2 ? !full : data[0] == 1;
        // A repeated request has to stop here: adding the state twice would store the full-screen
        // frame over the normal one, and the old size would be lost.
        if (wanted == full) continue;
        QRect frame(QPoint(), m_screenSize);
        if (wanted) {
            auto geometry = reply(xcb_get_geometry_reply(
                m_connection, xcb_get_geometry(m_connection, target), nullptr));
            if (!geometry) continue;
            m_normalFrames.insert(
                target, QRect(geometry->x, geometry->y, geometry->width, geometry->height));
            // Windows read their state from this property, so it has to change along with the
            // frame. Replacing leaves full screen as the only state listed.
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, target, m_stateAtom,
                                XCB_ATOM_ATOM, 32, 1, &m_fullScreenAtom);
        } else {
            frame = m_normalFrames.take(target);
            xcb_delete_property(m_connection, target, m_stateAtom);
        }
        // The values have to follow the order of the mask bits: x, y, width, height. A negative x
        // or y survives the cast, as the server reads it as signed.
        const uint32_t values[] = {uint32_t(frame.x()), uint32_t(frame.y()),
                                   uint32_t(frame.width()), uint32_t(frame.height())};
        xcb_configure_window(m_connection, target,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }
    xcb_flush(m_connection);
}

QImage XDisplay::grab(const QRect &area) const
{
    auto image = reply(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    // A 24-bit screen keeps its pixels in 32-bit words, blue first: Qt's RGB32 on this host.
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) < area.width() * area.height() * 4)
        return {};
    // This QImage only borrows the reply's buffer, which is freed on return; copy() gives the
    // caller pixels of its own.
    return QImage(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

bool XDisplay::xdotool(const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited DISPLAY, so the input goes to this server and not to the desktop the
    // tests were started from.
    env.insert(QStringLiteral("DISPLAY"), m_name);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

QStringList XDisplay::moveTo(QPoint screenPos) const
{
    // xdotool's synchronous move waits for the pointer to move: for many seconds when it is
    // at the place already (a click where the last one was), so there it is left alone.
    auto pointer = reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    // Callers append their own words, so an empty list still gives a full command: a click in
    // place is just "click 1".
    if (pointer && QPoint(pointer->root_x, pointer->root_y) == screenPos) return {};
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screenPos.x()),
            QString::number(screenPos.y())};
}

bool XDisplay::click(QPoint screenPos, int button) const
{
    return xdotool(moveTo(screenPos) << QStringLiteral("click") << QString::number(button));
}

bool XDisplay::drag(QPoint from, QPoint to) const
{
    QStringList arguments = moveTo(from) << QStringLiteral("mousedown") << QStringLiteral("1");
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) {
        // Multiplying before dividing keeps rounding errors from adding up: over a distance of 25
        // the steps fall at 3, 5, 8 and so on, and the tenth is exactly at the end.
        const QPoint at = from + (to - from) * i / kSteps;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.02")
                  << QStringLiteral("mousemove") << QString::number(at.x())
                  << QString::number(at.y());
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    return xdotool(arguments);
}

bool XDisplay::typeText(const QString &text) const
{
    // Has to come before xdotool reads the keyboard. When a character finds no free key, nothing
    // of the text is typed.
    if (!bindKeys(text)) return false;
    return xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"), text});
}

// xdotool types a character the keyboard lacks by mapping it to a spare key for the moment of
// its press and undoing the mapping straight after; on a loaded machine the app can read the
// press after the undo and the character is lost. Each such character gets a key of its own
// for as long as the display runs, so xdotool finds it in the keyboard and maps nothing.
bool XDisplay::bindKeys(const QString &text) const
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int first = setup->min_keycode, count = setup->max_keycode - first + 1;
    auto mapping = reply(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)),
        nullptr));
    if (!mapping) return false;
    const int perKey = mapping->keysyms_per_keycode;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // The table holds perKey keysyms for each keycode in turn: with first 8 and perKey 7, keycode
    // 10 has entries 14 to 20. A key is free when all of its entries are 0.
    const auto unused = [&](int keycode) {
        for (int i = 0; i < perKey; ++i)
            if (keysyms[(keycode - first) * perKey + i]) return false;
        return true;
    };
    // Goes from the highest keycode down and never back, because keysyms is a copy that does not
    // show the keys bound in this loop. The next call reads a new one.
    int spare = first + count - 1;
    for (const char32_t c : text.toUcs4()) {
        if ((c >= 0x20 && c < 0x7f) || m_boundKeys.contains(c)) continue;
        while (spare >= first && !unused(spare))
            --spare;
        if (spare < first) return false;
        // A character's keysym is 0x01000000 and its code point, on both shift levels.
        std::vector<xcb_keysym_t> bound(size_t(perKey), 0);
        // U+4E66 becomes 0x01004E66, for example; with the same symbol on both levels, Shift makes
        // no difference.
        bound[0] = bound[1] = 0x01000000 + c;
        xcb_change_keyboard_mapping(m_connection, 1, xcb_keycode_t(spare), uint8_t(perKey),
                                    bound.data());
        m_boundKeys.insert(c, spare--);
    }
    // A round trip: the server has made every mapping before xdotool reads the keyboard.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return true;
}

bool XDisplay::key(const QString &keyName) const
{
    return xdotool({QStringLiteral("key"), keyName});
}

// With --sync the tool waits for the focus to change, so keys sent after this call reach the
// window.
bool XDisplay::focus(unsigned windowId) const
{
    return xdotool(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(windowId)});
}

bool XDisplay::resize(unsigned windowId, QSize size) const
{
    return xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"),
                    QString::number(windowId), QString::number(size.width()),
                    QString::number(size.height())});
}

bool XDisplay::move(unsigned windowId, QPoint screenPos) const
{
    return xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"),
                    QString::number(windowId), QString::number(screenPos.x()),
                    QString::number(screenPos.y())});
}

XDisplay::PlaceHints XDisplay::placeHints(unsigned windowId) const
{
    // The property is 18 numbers: the flags, the obsolete x, y, width and height, then the
    // sizes, aspects, base size and gravity (ICCCM 4.1.2.3).
    enum : uint32_t { USPosition = 1, PPosition = 4, PWinGravity = 512 };
    PlaceHints hints;
    auto property = reply(
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 0, windowId, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                               nullptr));
    // 18 numbers of 4 bytes make 72. A missing or shorter property leaves read false and the other
    // fields at their defaults.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 72)
        return hints;
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
    hints.read = true;
    hints.userPosition = values[0] & USPosition;
    hints.programPosition = values[0] & PPosition;
    // The cast brings back negative places: 0xFFFFFFF6 is -10.
    hints.position = QPoint(int32_t(values[1]), int32_t(values[2]));
    if (values[0] & PWinGravity) hints.gravity = int(values[17]);
    return hints;
}

// Blocks for up to 30 seconds while xclip asks the clipboard's owner for the data. A failure and
// an empty clipboard give the same empty result.
QByteArray XDisplay::clipboard(const QString &target) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xclip"),
               {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                QStringLiteral("-t"), target});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return {};
    return tool.readAllStandardOutput();
}

} // namespace xtest
