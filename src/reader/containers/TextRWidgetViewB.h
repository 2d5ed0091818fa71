#pragma once
// The bottom widget bar of a text page: time, battery gauge and percentage, the page
// position inside the chapter and the position inside the book, each switched by a reader
// setting and placed from the typesetting record's widget insets. Main thread only.

#include "platform/kit/application/battery.h"
#include "platform/kit/views/view.h"
#include "reader/containers/ReadPageModel.h"

#include <QFont>
#include <QPointer>

#include <functional>
#include <optional>

namespace kit {
class Label;
}

// The machine's battery (level and charging), from the kit.
using BatterySource = kit::Battery;

// The battery gauge: an outlined body with a small tip on its right and an inner level bar
// whose width follows the level. The bar is green while charging, red below a tenth, else
// the gauge's colour. A level above 1 or below 0 (the -1 of no battery) shows a full bar.
class WKJBatteryView : public kit::View
{
public:
    explicit WKJBatteryView(const QRectF &frame, kit::View *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Gives the level bar the colour of the state and level, when it changed.
    void resetColor();

    kit::View *batteryView() const { return m_batteryView; }
    static QColor chargeColor() { return QColor(48, 208, 88); }

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    double m_bWidth;
    double m_bHeight;
    kit::View *m_batteryView;
    QColor m_lastBatViewColor;
    double m_value = 0;
    QColor m_color = QColor(140, 140, 140);
};

class TextRWidgetViewB : public kit::View
{
public:
    explicit TextRWidgetViewB(const QRectF &frame, kit::View *parent = nullptr);

    std::optional<QFont> font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    kit::Label *timeLb();
    kit::Label *batLabel();
    kit::Label *progressLb();
    WKJBatteryView *batView();

    // Lays the parts out for a screen size from the settings and the typesetting record.
    void resetPos(const QSizeF &size);
    // Fills the texts and the gauge for a page (nullptr: none).
    void resetContent(const ReadPageModel *model);
    // The position text of a page as the bar shows it.
    static QString progressText(const ReadPageModel *model, bool page, bool full);

private:
    kit::Label *makeLabel(const QSizeF &size);
    bool anyProgress() const { return m_showPageProgress || m_showFullProgress; }

    std::optional<QFont> m_font;
    QColor m_color = Qt::black;
    QPointer<kit::Label> m_timeLb, m_batLabel, m_progressLb;
    QPointer<WKJBatteryView> m_batView;
    std::optional<ReadPageModel> m_lastPageModel;
    bool m_showPageProgress = false, m_showFullProgress = false, m_showBatLabel = false,
         m_showBatView = false, m_showTime = false;
    qint64 m_widgetLeft = 0;
};
