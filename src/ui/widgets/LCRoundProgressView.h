#pragma once
// A pie-style progress disc: the whole disc in bgColor, the sector from twelve o'clock
// clockwise to progress x 360 degrees in progressColor. Redraws only on a real change.
//
// Main thread only.

#include "platform/kit/views/view.h"

class LCRoundProgressView : public kit::View
{
public:
    LCRoundProgressView(const QRectF &frame, const QColor &bgColor, const QColor &progressColor,
                        kit::View *parent = nullptr);

    float progress() const { return m_progress; }
    void setProgress(float progress);
    QColor bgColor() const { return m_bgColor; }
    void setBgColor(const QColor &color);
    QColor progressColor() const { return m_progressColor; }
    void setProgressColor(const QColor &color);

    // How often a change asked for a redraw (for the view's own checks).
    int redrawRequests() const { return m_redraws; }

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    void redraw();

    float m_progress = 0;
    QColor m_bgColor;
    QColor m_progressColor;
    int m_redraws = 0;
};
