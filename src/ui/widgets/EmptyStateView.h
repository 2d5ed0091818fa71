#pragma once
// What a screen with nothing to show says instead of a blank page: an icon, a line saying why
// it is empty, a hint, and the actions that fill it, as buttons one below the other, all
// centred in the view.
//
// Main thread only.

#include "platform/kit/views/view.h"

#include <functional>
#include <vector>

namespace kit {
class Button;
class Label;
} // namespace kit

namespace ui {

class EmptyStateView : public kit::View
{
public:
    struct Action
    {
        QString title;
        std::function<void()> run;
    };
    // icon: a glyph of kit::icons (a book for an empty list, an alert for a failed load).
    EmptyStateView(char16_t icon, const QString &title, const QString &hint,
                   std::vector<Action> actions, kit::View *parent = nullptr);

    QString title() const;
    QString hint() const;
    void setHint(const QString &hint);
    // The height its content takes at a width, with a margin above and below.
    double fittingHeight(double width) const;
    // The action buttons, in the order given.
    const std::vector<kit::Button *> &buttons() const { return m_buttons; }

protected:
    void layoutSubviews() override;

private:
    double textWidth(double width) const;
    double contentHeight(double textWidth) const;

    kit::View *m_icon = nullptr;
    kit::Label *m_title = nullptr;
    kit::Label *m_hint = nullptr;
    std::vector<kit::Button *> m_buttons;
};

} // namespace ui
