#pragma once
// Basic controls: the control base with target-action, label, button, image view and the
// activity indicator. Each control carries a tag (View) and an integer and an object
// parameter, so one handler can serve many controls.

#include "platform/foundation/value.h"
#include "platform/kit/views/geometry.h"
#include "platform/kit/views/view.h"

#include <QFont>
#include <QMap>

#include <memory>

namespace kit {

QFont systemFont(double points, bool bold = false);

enum ControlEvent {
    TouchDown = 1 << 0,
    TouchDragInside = 1 << 2,
    TouchDragOutside = 1 << 3,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
};

enum ControlState { StateNormal = 0, StateHighlighted = 1, StateDisabled = 2, StateSelected = 4 };

class Control : public View
{
public:
    using Action = std::function<void(Control *)>;
    using View::View;

    void addTarget(int events, Action action);
    void removeAllTargets() { m_targets.clear(); }
    void sendActions(int events);

    int state() const;
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isTracking() const { return m_tracking; }

    qint64 intParam = 0;
    fnd::Value objectParam;

    void touchesCancelled() override;
    bool keepsTouchFrom(const GestureRecognizer *g) const override;

protected:
    // Tracking of one touch, in the control's coordinates.
    virtual void beginTracking(const QPointF &) {}
    virtual void continueTracking(const QPointF &) {}
    virtual void endTracking(const QPointF &, bool inside) { Q_UNUSED(inside) }

    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    std::vector<std::pair<int, Action>> m_targets;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_inside = false;
};

class Label : public View
{
public:
    using View::View;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor textColor() const { return m_color; }
    void setTextColor(const QColor &color);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);
    // 0 = as many lines as fit.
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    // Shrinks the font, down to the factor, until a single line fits the width.
    void setAdjustsFontSizeToFitWidth(bool adjusts, double minimumScaleFactor = 0);
    QSizeF sizeThatFits(const QSizeF &size) const;
    void sizeToFit();
    // The font the text is drawn with after shrinking.
    QFont fittedFont() const;

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    struct TextLayout;
    // The shaped text, kept until the text, font, lines or width change: painting and
    // measuring share it, so a label shapes its text once, not on every paint.
    const TextLayout &textLayout(const QFont &font, double width) const;
    void dropLayout();

    mutable std::shared_ptr<TextLayout> m_layout;
    QString m_text;
    QFont m_font = systemFont(17);
    QColor m_color = Qt::black;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int m_lines = 1;
    bool m_adjusts = false;
    double m_minScale = 0;
};

class Button : public Control
{
public:
    enum Type { Custom = 0, System = 1 };
    explicit Button(Type type = Custom, View *parent = nullptr);

    void setTitle(const QString &title, int state = StateNormal);
    QString title(int state = StateNormal) const;
    QString currentTitle() const;
    void setTitleColor(const QColor &color, int state = StateNormal);
    QColor currentTitleColor() const;
    void setImage(const QImage &image, int state = StateNormal);
    QImage currentImage() const;
    void setBackgroundImage(const QImage &image, int state = StateNormal);
    QFont titleFont() const { return m_font; }
    void setTitleFont(const QFont &font);
    // The title shrinks to fit its width down to the factor (0: it never shrinks).
    void setTitleMinimumScaleFactor(double factor);
    double titleMinimumScaleFactor() const { return m_minScale; }
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &color);
    EdgeInsets contentEdgeInsets, titleEdgeInsets, imageEdgeInsets;
    // Where image and title sit across the width: centred (the default), or at the left
    // or right edge of the content.
    Qt::Alignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(Qt::Alignment a);
    QSizeF sizeThatFits() const;

protected:
    void draw(QPainter &p, const QRectF &rect) override;
    void beginTracking(const QPointF &) override { update(); }
    void endTracking(const QPointF &, bool) override { update(); }

private:
    template <class T> T forState(const QMap<int, T> &m) const;
    Type m_type;
    QMap<int, QString> m_titles;
    QMap<int, QColor> m_titleColors;
    QMap<int, QImage> m_images;
    QMap<int, QImage> m_backgrounds;
    QFont m_font = systemFont(15);
    Qt::Alignment m_hAlign = Qt::AlignHCenter;
    double m_minScale = 0;
    QColor m_tint = QColor(0, 122, 255);
};

enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
};

class ImageView : public View
{
public:
    using View::View;
    explicit ImageView(const QImage &image, View *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &color);
    // The image's size in points.
    QSizeF imageSize() const;

protected:
    void draw(QPainter &p, const QRectF &rect) override;
    bool drawsOpaque() const override;

private:
    // Where the image goes in a view of this rectangle.
    QRectF placed(const QRectF &rect) const;

    QImage m_image;
    ContentMode m_mode = ContentMode::ScaleToFill;
    QColor m_tint = QColor(0, 122, 255);
};

class ActivityIndicator : public View
{
public:
    enum Style { Large = 0, White = 1, Gray = 2 };
    explicit ActivityIndicator(Style style = Gray, View *parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped = true;
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    Style style() const { return m_style; }

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    Style m_style;
    QColor m_color;
    bool m_animating = false;
    int m_phase = 0;
    class QTimer *m_timer = nullptr;
};

} // namespace kit
