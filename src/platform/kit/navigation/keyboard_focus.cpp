#include "platform/kit/navigation/keyboard_focus.h"

#include "platform/kit/controls/text_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kit {

namespace {

// The first editor of a screen that opens for typing: an editable text view, or a text field
// that is not a search bar's (a list's search waits for a click or its key).
QWidget *firstEditor(View *root)
{
    for (View *v : root->findChildren<View *>()) {
        if (!v->isVisibleTo(root)) continue;
        if (auto *text = dynamic_cast<TextView *>(v); text && text->isEditable())
            return text->editor();
        if (auto *field = dynamic_cast<TextField *>(v); field && field->isEnabled()) {
            bool searching = false;
            for (QWidget *up = field->parentWidget(); up && up != root && !searching;
                 up = up->parentWidget())
                searching = dynamic_cast<SearchBar *>(up) != nullptr;
            if (!searching) return field->editor();
        }
    }
    return nullptr;
}

bool holds(const QWidget *widget, const QWidget *focused)
{
    return widget && focused && (widget == focused || widget->isAncestorOf(focused));
}

} // namespace

void KeyboardFocus::screenAppeared(View *screen)
{
    if (!screen || !screen->isVisible()) return;
    if (holds(screen, QApplication::focusWidget())) return;
    if (QWidget *editor = firstEditor(screen)) editor->setFocus(Qt::OtherFocusReason);
}

void KeyboardFocus::screenGoes(View *screen)
{
    if (QWidget *focused = QApplication::focusWidget(); holds(screen, focused))
        focused->clearFocus();
}

bool KeyboardFocus::alertAppeared(View *alert)
{
    if (QWidget *editor = firstEditor(alert)) {
        editor->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Not by a click: a click on its button would pull back keys the person had moved to
    // another field, and the alert, going, would then give them to what had them before it.
    alert->setFocusPolicy(Qt::TabFocus);
    alert->setFocus(Qt::OtherFocusReason);
    return true;
}

void KeyboardFocus::UnderLayer::comes()
{
    m_before = QApplication::focusWidget();
}

void KeyboardFocus::UnderLayer::goes(const QWidget *layer)
{
    QWidget *before = m_before;
    m_before = nullptr;
    const QWidget *focused = QApplication::focusWidget();
    if (focused && !holds(layer, focused)) return;
    // Given now, while the layer still shows: Qt would hand the focus of the hidden layer on
    // to the next of the window's chain, and the screen below, appearing again, to its first
    // field; neither is where the person had it.
    if (before && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
}

} // namespace kit
