#pragma once
// Controls that carry a free parameter to a shared handler (an index and an object), and a
// label that sizes itself to its text. The alert button that carries its index is the
// core's LCAdaptionControl_AlertAction.
//
// Main thread only.

#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/value_controls.h"

// Resizes to its text on every setText(): the measured width plus fWidthOffset, the
// measured height; the alignment says which edge (or the centre) stays.
class LCAdaptionControl_Label : public kit::Label
{
public:
    using kit::Label::Label;
    void setText(const QString &text);
    float fWidthOffset() const { return m_fWidthOffset; }
    void setFWidthOffset(float offset) { m_fWidthOffset = offset; }

private:
    float m_fWidthOffset = 0;
};

class LCAdaptionControl_Button : public kit::Button
{
public:
    using kit::Button::Button;
    qint64 nParam1() const { return intParam; }
    void setNParam1(qint64 v) { intParam = v; }
    fnd::Value objParam1() const { return objectParam; }
    void setObjParam1(const fnd::Value &v) { objectParam = v; }
};

class LCAdaptionControl_Switch : public kit::Switch
{
public:
    using kit::Switch::Switch;
    fnd::Value objParam1() const { return objectParam; }
    void setObjParam1(const fnd::Value &v) { objectParam = v; }
};
