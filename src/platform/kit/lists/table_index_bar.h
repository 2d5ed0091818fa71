#pragma once
// The section index at a table's right edge: its titles in a column; touching or sliding
// along it jumps to the section of the title under the finger.

#include "platform/kit/views/view.h"

#include <QStringList>

namespace kit {

class TableView;

class TableIndexBar final : public View
{
public:
    static constexpr double kWidth = 16;
    explicit TableIndexBar(TableView *table);
    void setTitles(const QStringList &titles);
    QStringList titles() const { return m_titles; }
    // The index under a point of the bar (clamped), -1 without titles.
    int indexAt(double y) const;
    bool keepsTouchFrom(const GestureRecognizer *) const override { return true; }

protected:
    void draw(QPainter &p, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    double lineHeight() const { return 14; }
    double firstLine() const;
    TableView *m_table;
    QStringList m_titles;
    int m_last = -1;
};

} // namespace kit
