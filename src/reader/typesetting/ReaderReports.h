#pragma once
// How the reader's models tell the user about imports: a transient HUD and an alert. The
// app shows them through the toolbox; tests catch the texts.

#include <QString>

#include <functional>

struct ReaderReports
{
    std::function<void(const QString &title, const QString &detail)> hud;
    std::function<void(const QString &title, const QString &content)> alert;

    // The toolbox's HUD (no view: the front-most screen) and alert.
    static ReaderReports toolbox();
};
