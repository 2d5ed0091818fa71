#pragma once
// Reads a window's text as a person sees it: every label, button title and segmented control
// on screen shows whole (not cut off by the edge of a view it sits in; a scrolling list may cut
// its rows at its own edges) and apart from every other. Text under an opaque bar or panel
// drawn over it, or wholly outside the view that shows it (a swiped row's text), is not on
// screen and is left out. Answers what is wrong, one line each; empty when the screen reads
// well (a failed assertion prints it readably).

#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/scroll_view.h"
#include "platform/kit/controls/value_controls.h"

#include <QFontMetricsF>

#include <string>
#include <vector>

namespace screentext {

struct Shown
{
    QString text;
    QRectF rect; // in window coordinates
    const kit::View *view;
};

inline bool bearsText(const kit::View *view)
{
    return dynamic_cast<const kit::Label *>(view) || dynamic_cast<const kit::Button *>(view) ||
           dynamic_cast<const kit::SegmentedControl *>(view);
}

inline QRectF inWindow(const kit::View *view)
{
    return view->convertRect(view->bounds(), nullptr);
}

// Where a label's text lies in the label.
inline QRectF textRect(const kit::Label *label)
{
    const QRectF box = label->bounds();
    const QFontMetricsF metrics(label->fittedFont());
    double width = std::min(box.width(), metrics.horizontalAdvance(label->text()));
    double height = std::min(box.height(), metrics.height());
    if (label->numberOfLines() != 1) {
        const QSizeF fits = label->sizeThatFits(QSizeF(box.width(), 1e6));
        width = std::min(box.width(), fits.width());
        height = std::min(box.height(), fits.height());
    }
    double x = box.left();
    if (label->alignment() & Qt::AlignHCenter) x = box.center().x() - width / 2;
    if (label->alignment() & Qt::AlignRight) x = box.right() - width;
    double y = box.center().y() - height / 2;
    if (label->alignment() & Qt::AlignTop) y = box.top();
    if (label->alignment() & Qt::AlignBottom) y = box.bottom() - height;
    return QRectF(x, y, width, height);
}

inline void collect(const kit::View *view, std::vector<Shown> &out)
{
    if (!view->isVisible()) return;
    if (auto *label = dynamic_cast<const kit::Label *>(view); label && !label->text().isEmpty())
        out.push_back({label->text(), label->convertRect(textRect(label), nullptr), view});
    if (auto *button = dynamic_cast<const kit::Button *>(view);
        button && !button->currentTitle().isEmpty())
        out.push_back({button->currentTitle(), inWindow(view), view});
    if (auto *segments = dynamic_cast<const kit::SegmentedControl *>(view)) {
        QStringList titles;
        for (int i = 0; i < segments->numberOfSegments(); ++i)
            titles.append(segments->titleForSegment(i));
        out.push_back({titles.join(u'|'), inWindow(view), view});
    }
    for (const QObject *child : view->children())
        if (auto *sub = dynamic_cast<const kit::View *>(child)) collect(sub, out);
}

// The part of the window the views holding the text let it show in, up to the nearest list
// (whose own edges cut rows as they scroll).
inline QRectF room(const Shown &s)
{
    QRectF room = QRectF(-1e6, -1e6, 2e6, 2e6);
    for (const QWidget *w = s.view->parentWidget(); w; w = w->parentWidget()) {
        auto *holder = dynamic_cast<const kit::View *>(w);
        if (!holder || dynamic_cast<const kit::ScrollView *>(holder)) break;
        room = room.intersected(inWindow(holder));
    }
    return room;
}

// True when an opaque view without text of its own is drawn over part of the text.
inline bool coveredByPanel(const Shown &s)
{
    const kit::View *node = s.view;
    for (const QWidget *parent = node->parentWidget(); parent;
         node = dynamic_cast<const kit::View *>(parent), parent = parent->parentWidget()) {
        if (!node) return false;
        bool after = false;
        for (const QObject *child : parent->children()) {
            if (child == node) {
                after = true;
                continue;
            }
            auto *over = dynamic_cast<const kit::View *>(child);
            if (!after || !over || !over->isVisible() || bearsText(over)) continue;
            const QColor fill = over->backgroundColor();
            if (fill.isValid() && fill.alpha() == 255 && inWindow(over).intersects(s.rect))
                return true;
        }
    }
    return false;
}

inline bool isAncestor(const kit::View *a, const kit::View *b)
{
    for (const QWidget *w = b->parentWidget(); w; w = w->parentWidget())
        if (w == a) return true;
    return false;
}

// Every text on screen, in the order of the view tree.
inline QStringList shownTexts(const kit::View *root)
{
    std::vector<Shown> all;
    collect(root, all);
    QStringList texts;
    for (const Shown &s : all)
        if (room(s).intersects(s.rect) && !coveredByPanel(s)) texts.append(s.text);
    return texts;
}

inline std::string unreadableTexts(const kit::View *root)
{
    std::vector<Shown> all, shown;
    collect(root, all);
    QStringList problems;
    for (const Shown &s : all) {
        const QRectF space = room(s);
        if (!space.intersects(s.rect) || coveredByPanel(s)) continue;
        shown.push_back(s);
        if (!space.adjusted(-1, -1, 1, 1).contains(s.rect))
            problems.append(QStringLiteral("cut off: \"%1\"").arg(s.text));
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Shown &a = shown[i], &b = shown[j];
            if (isAncestor(a.view, b.view) || isAncestor(b.view, a.view)) continue;
            const QRectF both = a.rect.intersected(b.rect);
            if (both.width() > 1 && both.height() > 1)
                problems.append(QStringLiteral("overlap: \"%1\" and \"%2\"").arg(a.text, b.text));
        }
    return problems.join(u'\n').toStdString();
}

} // namespace screentext
