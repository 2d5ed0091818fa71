#include "platform/kit/navigation/keyboard_return.h"

#include <QApplication>

namespace kit {

void KeyboardReturn::layerComes()
{
    m_before = QApplication::focusWidget();
    m_layerHadKeys = false;
}

void KeyboardReturn::layerGoes(const QWidget *layer)
{
    const QWidget *focused = QApplication::focusWidget();
    m_layerHadKeys = !focused || (layer && (layer == focused || layer->isAncestorOf(focused)));
}

void KeyboardReturn::layerGone()
{
    QWidget *before = m_before;
    m_before = nullptr;
    // Qt hands the focus of a hidden widget on to the next of the window's chain, or to none:
    // neither is where the person had it.
    if (m_layerHadKeys && before && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
}

} // namespace kit
