#pragma once
// An alert action that carries an integer, so one handler shared by many buttons can tell
// them apart.

#include "platform/kit/alerts/alert_controller.h"

class LCAdaptionControl_AlertAction : public kit::AlertAction
{
public:
    using kit::AlertAction::AlertAction;
    static LCAdaptionControl_AlertAction *actionWithTitle(const QString &title, int style,
                                                          Handler handler)
    {
        return new LCAdaptionControl_AlertAction(title, Style(style), std::move(handler));
    }
    qint64 nParam1() const { return m_nParam1; }
    void setNParam1(qint64 value) { m_nParam1 = value; }

private:
    qint64 m_nParam1 = 0;
};
