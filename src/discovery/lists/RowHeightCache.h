#pragma once
// Measured row heights of a table, valid at one width: a new width forgets them all.
//
// Main thread only.
#include <QHash>

class RowHeightCache
{
public:
    // The row's height at the width, measured by `measure()` the first time it is asked.
    template <class Measure> double height(qint64 row, double width, Measure measure)
    {
        if (width != m_width) {
            m_heights.clear();
            m_width = width;
        }
        if (const auto it = m_heights.constFind(row); it != m_heights.constEnd()) return *it;
        const double height = measure();
        m_heights.insert(row, height);
        return height;
    }
    void clear() { m_heights.clear(); }

private:
    QHash<qint64, double> m_heights;
    double m_width = -1;
};
