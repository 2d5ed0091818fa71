/*
 * Builds an alert or an action sheet out of kit views and runs the one action chosen. Actions and
 * field set-ups are collected first; loadView turns them into labels, fields and buttons once, so
 * an action or field added later gets no control. Layout then runs again from layoutChildViews:
 * layoutContent measures the message and placeContent stacks the parts and reports the height.
 * Buttons, Return and a tap beside the box all lead to tapAction, where m_done lets a single
 * choice through; only a pop-over's outside tap runs the cancel action directly.
 */
#include "platform/kit/alerts/alert_controller.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/alerts/popover.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/application/window.h"
#include "platform/kit/lists/scroll_view.h"

#include <QFontMetricsF>
#include <QKeyEvent>

#include <algorithm>

namespace kit {

namespace {
constexpr double kAlertWidth = 270;
// Only the width for the first measuring in loadView; layoutChildViews lays a pop-over out again
// at the width it really got.
constexpr double kPopoverWidth = 304;
constexpr double kSheetRow = 57;
constexpr double kAlertRow = 44;
constexpr double kFieldLabel = 16;
constexpr double kPad = 16;
// Room an alert leaves above and below itself, and the least of a message it shows when its
// message scrolls.
constexpr double kAlertMargin = 16;
constexpr double kLeastMessage = 60;
const QColor kBlue(0, 122, 255);
const QColor kRed(255, 59, 48);

QColor boxColor(bool dark)
{
    return dark ? QColor(44, 44, 46) : QColor(250, 250, 250);
}
} // namespace

AlertController::AlertController(const QString &title, const QString &message, Style style,
                                 QObject *parent)
    : ViewController(parent), m_message(message), m_style(style)
{
    setTitle(title);
    // Decided once, here: a sheet on a pad becomes a pop-over, and everything else is Custom,
    // where this class draws its own dimmed background and places its own box. isPopover() reads
    // this style back, so changing it after the view has loaded would mix the two layouts.
    setModalPresentationStyle(style == ActionSheet && DeviceProfile::current().isPad()
                                  ? ModalPresentationStyle::Popover
                                  : ModalPresentationStyle::Custom);
}

AlertController::~AlertController() = default;

bool AlertController::isPopover() const
{
    return modalPresentationStyle() == ModalPresentationStyle::Popover;
}

// The controller owns the action from here on. A second cancel action is deleted at once, so the
// caller must not use its pointer after the call; the first one stays.
void AlertController::addAction(AlertAction *action)
{
    if (!action) return;
    if (action->style() == AlertAction::Cancel) {
        for (const auto &a : m_actions) {
            if (a->style() == AlertAction::Cancel) {
                qWarning("kit: an alert takes one cancel action");
                delete action;
                return;
            }
        }
    }
    m_actions.emplace_back(action);
}

// The pointers are borrowed: the actions stay owned by m_actions and die with the controller.
std::vector<AlertAction *> AlertController::actions() const
{
    std::vector<AlertAction *> out;
    for (const auto &a : m_actions)
        out.push_back(a.get());
    return out;
}

void AlertController::addTextField(const std::function<void(TextField *)> &configure)
{
    addTextField(QString(), configure);
}

// The set-up is only stored; configure runs in loadView, when the field exists, so whatever it
// captures must live until then. For an action sheet the call does nothing.
void AlertController::addTextField(const QString &label,
                                   const std::function<void(TextField *)> &configure)
{
    if (m_style == Alert) m_fieldSetups.push_back({label, configure});
}

// Empty until the view has loaded. Fields destroyed since then are skipped, so an index here need
// not match one in m_fields.
std::vector<TextField *> AlertController::textFields() const
{
    std::vector<TextField *> out;
    for (const auto &f : m_fields) {
        if (f) out.push_back(f);
    }
    return out;
}

// Also answers nullptr before loadView has made the buttons.
Button *AlertController::buttonForAction(const AlertAction *action) const
{
    for (const auto &[a, b] : m_buttons) {
        if (a == action) return b;
    }
    return nullptr;
}

// m_done is set before the closing starts, so a second click or a queued Return that comes during
// the animation is ignored. The enabled state is read at the moment of the tap, not when the
// button was built. A controller that nobody presents has nothing to close and runs the handler at
// once.
void AlertController::tapAction(AlertAction *action)
{
    if (m_done || !action || !action->isEnabled()) return;
    m_done = true;
    if (!presentingViewController()) {
        action->run();
        return;
    }
    // The completion holds the bare action pointer, which m_actions owns, so the controller has to
    // live until the closing is over.
    dismissViewController(true, [action] { action->run(); });
}

// The order matters: the missing cancel action is added before the buttons are made, and the
// pop-over is measured last, because its height comes from the labels, fields and buttons already
// in place.
void AlertController::loadView()
{
    ViewController::loadView();
    View *root = view();
    const bool dark = isDark();
    if (!isPopover()) root->setBackgroundColor(QColor(0, 0, 0, 100));
    auto *box = new View(root);
    box->setBackgroundColor(boxColor(dark));
    box->setCornerRadius(isPopover() ? 0 : 13);
    box->setClipsToBounds(true);
    m_box = box;
    const QColor text = dark ? Qt::white : Qt::black;
    if (!title().isEmpty()) {
        auto *l = new Label(box);
        l->setText(title());
        l->setFont(systemFont(m_style == Alert ? 17 : 13, true));
        l->setTextColor(m_style == Alert ? text : QColor(138, 138, 142));
        l->setAlignment(Qt::AlignCenter);
        l->setNumberOfLines(0);
        m_titleLabel = l;
    }
    if (!m_message.isEmpty()) {
        // A message taller than the room scrolls; the box and its buttons stay on the screen.
        auto *scroll = new ScrollView(QRectF(), box);
        scroll->setShowsHorizontalScrollIndicator(false);
        m_messageScroll = scroll;
        auto *l = new Label(scroll);
        l->setText(m_message);
        l->setFont(systemFont(13));
        l->setTextColor(m_style == Alert ? text : QColor(138, 138, 142));
        l->setAlignment(Qt::AlignCenter);
        l->setNumberOfLines(0);
        m_messageLabel = l;
    }
    for (const FieldSetup &setup : m_fieldSetups) {
        Label *label = nullptr;
        if (!setup.label.isEmpty()) {
            label = new Label(box);
            label->setText(setup.label);
            label->setFont(systemFont(13));
            label->setTextColor(dark ? QColor(174, 174, 178) : QColor(99, 99, 102));
        }
        auto *f = new TextField(box);
        f->setBackgroundColor(dark ? QColor(28, 28, 30) : Qt::white);
        f->setBorder(0.5, QColor(0, 0, 0, 60));
        // Large enough to read what is typed on a desktop screen, one pixel a point.
        f->setFont(systemFont(15));
        // Return goes on to the next field, and in the last one it confirms.
        f->shouldReturn = [this](TextField *from) {
            returnPressed(from);
            return false;
        };
        // Runs after the defaults above, so it can replace the font, the colours and even
        // shouldReturn; a field with its own shouldReturn no longer takes part in the Return
        // chain.
        if (setup.configure) setup.configure(f);
        m_fields.emplace_back(f);
        // A null is stored for a field without a label, because placeContent reads both lists by
        // the same index.
        m_fieldLabels.emplace_back(label);
    }
    const bool sheet = m_style == ActionSheet;
    // A sheet is never a dead end: one without a cancel action gets one, which Escape and a
    // tap outside it also choose.
    if (sheet && std::none_of(m_actions.begin(), m_actions.end(),
                              [](const auto &a) { return a->style() == AlertAction::Cancel; }))
        m_actions.emplace_back(new AlertAction(QStringLiteral("取消"), AlertAction::Cancel, {}));
    // An alert that allows the outside tap but has no cancel action ignores it: the loop below
    // then finds nothing to tap.
    if ((sheet || m_cancelsOnTapOutside) && !isPopover())
        root->addGestureRecognizer(new TapGestureRecognizer([this](GestureRecognizer *g) {
            if (g->state() != GestureRecognizer::Ended) return;
            const QPointF at = g->locationInView(view());
            // Both boxes are children of the root view, so their frames and the touch point share
            // one coordinate system.
            for (const QPointer<View> &inside : {m_box, m_cancelBox})
                if (inside && !inside->isHidden() && inside->frame().contains(at)) return;
            for (const auto &a : m_actions)
                if (a->style() == AlertAction::Cancel) tapAction(a.get());
        }));
    for (const auto &a : m_actions) {
        const bool cancel = a->style() == AlertAction::Cancel;
        if (cancel && isPopover()) continue; // a pop-over's cancel is a tap outside it
        View *holder = box;
        // A sheet's cancel button gets a box of its own below the main one; layoutChildViews
        // places that box.
        if (cancel && sheet) {
            auto *cb = new View(root);
            cb->setBackgroundColor(boxColor(dark).lighter(dark ? 130 : 105));
            cb->setCornerRadius(13);
            cb->setClipsToBounds(true);
            m_cancelBox = cb;
            holder = cb;
        }
        auto *b = new Button(Button::Custom, holder);
        b->setTitle(a->title());
        b->setTitleFont(systemFont(sheet ? 20 : 17, cancel));
        b->setTitleColor(a->style() == AlertAction::Destructive ? kRed : kBlue);
        b->setTitleMinimumScaleFactor(0.6);
        // Copied once: a later setEnabled on the action does not reach the button, which is why
        // tapAction asks the action again.
        b->setEnabled(a->isEnabled());
        b->setBorder(0, QColor());
        // m_actions holds pointers, so the action itself stays where it is when the vector grows,
        // and the bare pointer is good for as long as the controller lives.
        AlertAction *raw = a.get();
        b->addTarget(TouchUpInside, [this, raw](Control *) { tapAction(raw); });
        m_buttons.emplace_back(raw, b);
    }
    if (isPopover()) {
        // The size has to be known before the pop-over is laid out. No room is given, so the
        // message counts with its full height.
        const QSizeF size = layoutContent(kPopoverWidth);
        setPreferredContentSize(size);
        if (auto *pop = popoverPresentationController()) {
            AlertAction *cancel = nullptr;
            for (const auto &a : m_actions) {
                if (a->style() == AlertAction::Cancel) cancel = a.get();
            }
            // Calls run() and not tapAction: nothing is dismissed from here and m_done stays as it
            // is.
            pop->dismissedByOutsideTap = [cancel] {
                if (cancel) cancel->run();
            };
        }
    }
}

// May run more than once for one view; Qt keeps a filter object only once per watched object, so a
// key is still handled a single time.
void AlertController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Without a field the alert's own view has the keys: it hears Return and the keys that
    // scroll its message (Escape still reaches the window).
    if (KeyboardFocus::alertAppeared(view())) view()->installEventFilter(this);
}

// Scrolling is tried before the style is checked, so a sheet's long message obeys the keys too,
// while Return is taken for alerts only. A key answered with false goes on to the view and from
// there to the window.
bool AlertController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != viewIfLoaded() || event->type() != QEvent::KeyPress)
        return ViewController::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad modifier is masked out because Qt sets it for the keypad's Enter, and on macOS
    // for the arrows; with Shift, Control or the like the key is not ours.
    if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && scrollMessage(key->key()))
        return true;
    if (m_style != Alert) return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // Return confirms, as a desktop dialog's default button does: the last default action, or
    // with none the cancel action (a lone "确定"; an alert whose choice is destructive).
    AlertAction *chosen = confirmingAction();
    for (const auto &a : m_actions)
        if (!chosen && a->style() == AlertAction::Cancel && a->isEnabled()) chosen = a.get();
    // Queued so that the alert does not start closing inside the delivery of its own key event.
    // With this as the context Qt drops the call if the controller is destroyed first, so the
    // action pointer is not used after its owner. A held Return may queue several calls; m_done
    // stops all but the first.
    if (chosen)
        QMetaObject::invokeMethod(
            this, [this, chosen] { tapAction(chosen); }, Qt::QueuedConnection);
    // Return is consumed even when no enabled action was found.
    return true;
}

// Answers false when there is no message or it fits whole, so the key can go elsewhere. A key that
// scrolls is taken even at the end of the range, where nothing moves.
bool AlertController::scrollMessage(int key)
{
    ScrollView *scroll = m_messageScroll;
    if (!scroll) return false;
    const double top = scroll->minimumContentOffset().y();
    const double bottom = scroll->maximumContentOffset().y();
    if (bottom <= top) return false;
    // An arrow moves a line of the message; a page keeps its last line in view.
    const double line = QFontMetricsF(systemFont(13)).lineSpacing();
    // Never less than a line: with a line of 16, a height of 60 gives a page of 44, and a height
    // of 20 gives 16 instead of 4.
    const double page = std::max(line, scroll->bounds().height() - line);
    double y = scroll->contentOffset().y();
    switch (key) {
    case Qt::Key_Up:
        y -= line;
        break;
    case Qt::Key_Down:
        y += line;
        break;
    case Qt::Key_PageUp:
        y -= page;
        break;
    case Qt::Key_PageDown:
        y += page;
        break;
    case Qt::Key_Home:
        y = top;
        break;
    case Qt::Key_End:
        y = bottom;
        break;
    default:
        return false;
    }
    // Keeps the step inside the range: from 30 with a bottom of 40, a page of 44 would reach 74
    // and stops at 40.
    scroll->setContentOffset(QPointF(scroll->contentOffset().x(), std::clamp(y, top, bottom)));
    return true;
}

// Walks from the back so that the action added last wins. The enabled state is read now, so an
// action disabled meanwhile is passed over for an earlier one.
AlertAction *AlertController::confirmingAction() const
{
    for (auto a = m_actions.rbegin(); a != m_actions.rend(); ++a)
        if ((*a)->style() == AlertAction::Default && (*a)->isEnabled()) return a->get();
    return nullptr;
}

// Only the direct neighbour is tried: if it has been destroyed, Return confirms as in the last
// field. Unlike Return on an alert without fields, this does not fall back to the cancel action.
void AlertController::returnPressed(TextField *field)
{
    const auto at = std::find(m_fields.begin(), m_fields.end(), field);
    if (at != m_fields.end() && at + 1 != m_fields.end() && *(at + 1)) {
        (*(at + 1))->becomeFirstResponder();
        return;
    }
    // The last default action is the one that confirms ("确定" after "帮助"). It is tapped
    // once the key's own handling in the field is over.
    if (AlertAction *action = confirmingAction())
        QMetaObject::invokeMethod(
            this, [this, action] { tapAction(action); }, Qt::QueuedConnection);
}

// Works in two passes. The first places everything with the whole message; if that is taller than
// room, the second takes the excess off the message alone. With room 500, a message of 400 and a
// total of 560, the message shows 340 and the total is 500. The label keeps its full height inside
// the scroll view, so the rest can be scrolled to.
QSizeF AlertController::layoutContent(double width, double room)
{
    double message = 0;
    if (auto *l = static_cast<Label *>(m_messageLabel.data())) {
        message = l->sizeThatFits(QSizeF(width - 2 * kPad, 0)).height();
        l->setFrame(QRectF(0, 0, width - 2 * kPad, message));
        m_messageScroll->setContentSize(QSizeF(width - 2 * kPad, message));
    }
    const QSizeF whole = placeContent(width, message);
    if (whole.height() <= room || message <= kLeastMessage) return whole;
    // The message does not go below kLeastMessage, so the answer can exceed room: a message of 100
    // with 60 too much shows 60, not 40, and the total stays 20 over.
    return placeContent(width, std::max(kLeastMessage, message - (whole.height() - room)));
}

// Stacks the parts from the top and answers the height they took; a sheet's cancel button is not
// in it. An alert with a title 20 high, a message of 32 and two buttons gives 20 + 24 + 36 + 12 +
// 44 = 136.
QSizeF AlertController::placeContent(double width, double message)
{
    const bool sheet = m_style == ActionSheet;
    const double pad = kPad;
    double y = 0;
    if (m_titleLabel || m_messageLabel) y += sheet ? 14 : 20;
    if (auto *l = static_cast<Label *>(m_titleLabel.data())) {
        const QSizeF s = l->sizeThatFits(QSizeF(width - 2 * pad, 0));
        l->setFrame(QRectF(pad, y, width - 2 * pad, s.height()));
        y += s.height() + 4;
    }
    if (m_messageScroll) {
        m_messageScroll->setFrame(QRectF(pad, y, width - 2 * pad, message));
        y += message + 4;
    }
    if (m_titleLabel || m_messageLabel) y += sheet ? 10 : 12;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (View *label = m_fieldLabels[i]) {
            label->setFrame(QRectF(pad, y, width - 2 * pad, kFieldLabel));
            y += kFieldLabel + 2;
        }
        m_fields[i]->setFrame(QRectF(pad, y, width - 2 * pad, 32));
        // The field's 32 and a gap of 8; with a label above it a field takes 58 in all.
        y += 40;
    }
    const double row = sheet ? kSheetRow : kAlertRow;
    std::vector<Button *> inBox;
    Button *cancelButton = nullptr;
    for (const auto &[a, b] : m_buttons) {
        if (!b) continue;
        // Cancel is taken out of the order only in a sheet or among more than two buttons. An
        // alert with two keeps them as added, side by side; cancel, A, B becomes A, B, cancel, one
        // below the other.
        if (a->style() == AlertAction::Cancel && (sheet || m_buttons.size() > 2))
            cancelButton = b;
        else
            inBox.push_back(b);
    }
    if (cancelButton && !sheet)
        inBox.push_back(cancelButton); // alerts with many buttons put cancel last
    const bool sideBySide = !sheet && inBox.size() == 2;
    if (sideBySide) {
        inBox[0]->setFrame(QRectF(0, y, width / 2, row));
        inBox[1]->setFrame(QRectF(width / 2, y, width / 2, row));
        inBox[0]->setBorder(0.25, QColor(0, 0, 0, 50));
        inBox[1]->setBorder(0.25, QColor(0, 0, 0, 50));
        y += row;
    } else {
        for (Button *b : inBox) {
            b->setFrame(QRectF(0, y, width, row));
            b->setBorder(0.25, QColor(0, 0, 0, 50));
            y += row;
        }
    }
    // Put at the origin just to give it its size; layoutChildViews then moves it, except in a
    // pop-over, where it stays.
    if (m_box) m_box->setFrame(QRectF(0, 0, width, y));
    if (sheet && cancelButton && m_cancelBox) cancelButton->setFrame(QRectF(0, 0, width, row));
    return QSizeF(width, y);
}

// Computes every frame anew from the current bounds, so it can run after each change of size.
void AlertController::layoutChildViews()
{
    if (!m_box) return;
    const QRectF b = view()->bounds();
    if (isPopover()) {
        layoutContent(b.width());
        return;
    }
    const Window *w = view()->window();
    const EdgeInsets safe = (w ? w->profile() : DeviceProfile::current()).safeArea;
    if (m_style == Alert) {
        // The box is centred, so the larger inset has to count on both sides: insets of 44 and 34
        // in a height of 812 leave 812 - 2 * 60 = 692.
        const double room = b.height() - 2 * (std::max(safe.top, safe.bottom) + kAlertMargin);
        const QSizeF s = layoutContent(kAlertWidth, room);
        m_box->setFrame(
            QRectF(QPointF((b.width() - s.width()) / 2, (b.height() - s.height()) / 2), s));
        return;
    }
    // 8 points stay free on each side up to a width of 400: 375 gives 359 at x 8, and 800 gives
    // 400 at x 200.
    const double width = std::min(b.width() - 16, 400.0);
    const double x = (b.width() - width) / 2;
    // A sheet is built upwards from here: first the cancel box, then a gap of 8, then the main
    // box, which may grow up to 16 below the top inset.
    double bottom = b.height() - std::max(safe.bottom, 8.0);
    if (m_cancelBox) {
        m_cancelBox->setFrame(QRectF(x, bottom - kSheetRow, width, kSheetRow));
        bottom -= kSheetRow + 8;
    }
    const QSizeF s = layoutContent(width, bottom - safe.top - kAlertMargin);
    m_box->setFrame(QRectF(x, bottom - s.height(), width, s.height()));
    // A sheet with nothing but its cancel button has a height of 0 here, so the empty box is
    // hidden.
    m_box->setHidden(s.height() <= 0);
}

} // namespace kit
