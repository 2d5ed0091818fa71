/*
 * Makes a screen-sized text view the controller's whole view.
 */
#include "ui/bases/LCTextViewController.h"

#include "platform/kit/application/device_profile.h"
#include "platform/kit/controls/text_input.h"

void LCTextViewController::loadView()
{
    const QSizeF screen = kit::DeviceProfile::current().size;
    m_textView = new kit::TextView;
    m_textView->setFrame(QRectF(QPointF(0, 0), screen));
    m_textView->setBackgroundColor(Qt::white);
    m_textView->setTextColor(Qt::black);
    m_textView->setFont(kit::systemFont(20));
    // Flag and text are read once here; later setter calls don't reach a view already built.
    m_textView->setEditable(m_editable);
    m_textView->setText(m_text);
    setView(m_textView);
}
