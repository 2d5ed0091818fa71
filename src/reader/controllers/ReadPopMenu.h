#pragma once
// The reader's small pop-over menu: rows of centred titles in a panel under (or above) the
// control that opened it, over a clear layer that closes the menu when tapped outside.
// Main thread only.

#include "platform/kit/view.h"

#include <QStringList>

#include <functional>

class ReadPopMenu : public kit::View
{
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kDefaultWidth = 120;

    // Covers host and shows the menu under sender. A width of 10 or less keeps the default.
    ReadPopMenu(kit::View *host, kit::View *sender, const QStringList &titles, double menuWidth,
                const QString &sourceType);

    std::function<void(int)> done;
    std::function<void()> dismissed;

    kit::View *panel() const { return m_panel; }
    // Closes the menu; the chosen index, or -1 for a tap outside.
    void finish(int index);

private:
    kit::View *m_panel = nullptr;
};
