#pragma once
// The process-wide toolbox: folders and memory caches, file loading, dates and relative
// time, text utilities, encodings, hashes and ids, and (on the UI side) windows, HUDs,
// alerts and drawing helpers. Reached through sharedInstance().

#include "platform/foundation/value.h"

#include <QString>

class LCCommonTool
{
public:
    static LCCommonTool &sharedInstance();

    // ---- Folders, memory caches and file loading

    // ---- Dates and relative time

    // ---- Text utilities

    // ---- Encodings, hashes and ids

    // ---- Windows and the top controller

    // ---- HUDs and loading views

    // ---- Alerts, pickers and the store page

    // ---- Drawing utilities

private:
    LCCommonTool();
    LCCommonTool(const LCCommonTool &) = delete;
    LCCommonTool &operator=(const LCCommonTool &) = delete;

    // ---- State of folders and memory caches

    // ---- State of dates

    // ---- State of text utilities

    // ---- State of the UI side
};
