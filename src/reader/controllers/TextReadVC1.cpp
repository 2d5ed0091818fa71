#include "reader/controllers/TextReadVC1.h"

#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/controls/controls.h"
#include "reader/containers/TextRPageContainer.h"
#include "reader/containers/TextRScrollContainer.h"

TextReadVC1::~TextReadVC1() = default;

qint64 TextReadVC1::turnPageType()
{
    return setting(QStringLiteral("tr_turnPageType")).toInt();
}

// ---- Container

TextReadTV *TextReadVC1::curPageTV() const
{
    if (m_pageContainerA) return m_pageContainerA->curPageTV();
    if (m_pageContainerB) return m_pageContainerB->curPageTV();
    return nullptr;
}

std::vector<TextReadTV *> TextReadVC1::curPageColumns() const
{
    return m_pageContainerA ? m_pageContainerA->curPageColumns() : std::vector<TextReadTV *>();
}

ReadPageContainer *TextReadVC1::pagedContainer() const
{
    return m_pageContainerA;
}

ReadPageContainerProtocol *TextReadVC1::pageContainer()
{
    if (m_pageContainerA) return m_pageContainerA;
    if (m_pageContainerB) return m_pageContainerB;
    const fnd::Value catalog = arrCatalog();
    if (!catalog.isArray() || catalog.array().isEmpty()) return nullptr;
    const qint64 type = turnPageType();
    if (type != 3 && !autoReading()) {
        m_pageContainerA = new TextRPageContainer(this, int(type));
        adoptContainer(m_pageContainerA);
        return m_pageContainerA;
    }
    m_pageContainerB = new TextRScrollContainer(this);
    adoptContainer(m_pageContainerB);
    return m_pageContainerB;
}

void TextReadVC1::removePageContainer()
{
    if (TextRPageContainer *a = m_pageContainerA) {
        a->setReader(nullptr);
        dropContainer(a);
        m_pageContainerA = nullptr;
    }
    if (TextRScrollContainer *b = m_pageContainerB) {
        b->setReader(nullptr);
        dropContainer(b);
        m_pageContainerB = nullptr;
    }
}

// ---- Events

void TextReadVC1::onToolBarEvent(kit::Control *button)
{
    if (button->tag() != kStopAutoReadTag) {
        ReadVCBase2::onToolBarEvent(button);
        return;
    }
    // The idle timer stays as it is until the reader leaves the screen.
    hideToolBar();
    setAutoReading(false);
    if (ReadPageContainerProtocol *container = pageContainer()) container->stopAutoRead();
    if (turnPageType() != 3) {
        // Back to pages at the position the scrolling last saved.
        removePageContainer();
        tryOpenRecord(fnd::Value(), QString());
    }
}

void TextReadVC1::onPageSliderEvent(kit::Slider *slider)
{
    if (m_pageContainerA) ReadVCBase2::onPageSliderEvent(slider);
}

void TextReadVC1::onPageSliderEndEvent(kit::Slider *slider)
{
    if (!m_pageContainerA) {
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("上下滚动模式不支持翻页"),
                                                      view());
        return;
    }
    ReadVCBase2::onPageSliderEndEvent(slider);
}

void TextReadVC1::viewWillTransitionToSize(const QSizeF &size)
{
    ReadVCBase2::viewWillTransitionToSize(size);
    typesetAgain();
}

void TextReadVC1::typesetAgain()
{
    // The place the person moved to stays on screen: it is taken before the pages go, and
    // the page opened at it keeps it, so any number of changes show the page holding it.
    if (!m_reopenPending) {
        const ReadPageModel *model = m_pageContainerA ? m_pageContainerA->curPageModel() : nullptr;
        m_reopenCp = model ? model->nCpIndex() : -1;
        m_reopenPlace = model ? m_pageContainerA->curPlace() : -1;
    }
    if (ReadPageContainerProtocol *container = pageContainer()) container->clearPageData();
    // A new size reaches the window after its transition call: typeset again once it has it.
    // Several changes in one turn of the loop reopen once; while the catalogue is still
    // loading, its arrival opens the waiting record (no second catalogue query).
    if (m_reopenPending || arrCatalog().isNil()) return;
    m_reopenPending = true;
    QPointer<TextReadVC1> self(this);
    fnd::dispatch::main([self] {
        if (!self) return;
        self->m_reopenPending = false;
        TextRPageContainer *pages = self->m_pageContainerA;
        if (pages && self->m_reopenPlace >= 0 && self->dicGoAfterLoadCatalog().isNil())
            pages->gotoCp(self->m_reopenCp, 0, 0, false, true,
                          kit::PageNavigationDirection::Forward, false, self->m_reopenPlace);
        else
            self->tryOpenRecord(self->dicGoAfterLoadCatalog(), QString());
    });
}
