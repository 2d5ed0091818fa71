#pragma once
// The position of one displayed page (or scroll cell): chapter, page of how many, the
// progress used instead of the page index, the place within the chapter the page was opened
// at, and the page's load status. A plain value; containers hold it as they see fit.

#include <QtGlobal>

class ReadPageModel
{
public:
    enum PageStatus : quint64 {
        StatusNone = 0,
        StatusError = 1,
        StatusContent = 2,
        StatusLoading = 3
    };

    quint64 pageStatus() const { return m_pageStatus; }
    void setPageStatus(quint64 status) { m_pageStatus = status; }
    qint64 nPageCount() const { return m_nPageCount; }
    void setNPageCount(qint64 n) { m_nPageCount = n; }
    qint64 nCpCount() const { return m_nCpCount; }
    void setNCpCount(qint64 n) { m_nCpCount = n; }
    qint64 nCpIndex() const { return m_nCpIndex; }
    void setNCpIndex(qint64 n) { m_nCpIndex = n; }
    qint64 nPageIndex() const { return m_nPageIndex; }
    void setNPageIndex(qint64 n) { m_nPageIndex = n; }
    float fPageProgress() const { return m_fPageProgress; }
    void setFPageProgress(float p) { m_fPageProgress = p; }
    bool bUsePageIndex() const { return m_bUsePageIndex; }
    void setBUsePageIndex(bool b) { m_bUsePageIndex = b; }
    // Where in the chapter the page was opened at, in the container's measure (a text's
    // character offset), when it was opened at a place rather than turned to; else -1.
    // It outlasts typesetting the chapter again for another size.
    qint64 nPlace() const { return m_nPlace; }
    void setNPlace(qint64 place) { m_nPlace = place; }

private:
    quint64 m_pageStatus = StatusNone;
    qint64 m_nPageCount = 0;
    qint64 m_nCpCount = 0;
    qint64 m_nCpIndex = 0;
    qint64 m_nPageIndex = 0;
    float m_fPageProgress = 0;
    bool m_bUsePageIndex = false;
    qint64 m_nPlace = -1;
};
