#pragma once
// The bottom widget bar of a text page: time, battery gauge and percentage, the page
// position inside the chapter and the position inside the book, each switched by a reader
// setting and placed from the typesetting record's widget insets. Main thread only.

#include "platform/kit/view.h"
#include "reader/containers/ReadPageModel.h"

#include <QFont>
#include <QPointer>

#include <functional>
#include <optional>

namespace kit { class Label; }

// The device's battery level, 0 to 1; -1 when the machine has no battery. Reads the
// kernel's power-supply class (the first supply of type "Battery" with a capacity).
class BatterySource
{
public:
    static double level(const QString &powerSupplyDir = QStringLiteral("/sys/class/power_supply"));
    // Replaces the reading (tests); unset: the kernel's.
    static std::function<double()> &override();
    static double current();
};

// A small battery gauge: an outlined body, a tip and a fill of the level. An unknown level
// (below 0) draws full.
class WKJBatteryView : public kit::View
{
public:
    using kit::View::View;
    double value() const { return m_value; }
    void setValue(double value);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    double m_value = 1;
    QColor m_color = Qt::black;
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
    bool m_showPageProgress = false, m_showFullProgress = false, m_showBatLabel = false, m_showBatView = false,
         m_showTime = false;
    qint64 m_widgetLeft = 0;
};
