#pragma once
// What the filter bar button and the filter panel share: the filter groups they show, the
// current choice (group "key" -> chosen item's "value") and the delegate told when the user
// changes it.
//
// Filter groups: an array of {"key", "items": [{"title", "value"}...], "alone"?}; the first
// item of a group is its default choice; choosing in an "alone" group first sets every group
// back to its default.
//
// Main thread only.

#include "platform/foundation/value.h"

class LCFilterView;

class LCFilterViewDelegate
{
public:
    virtual ~LCFilterViewDelegate() = default;
    virtual void onFilterViewChanged(LCFilterView *view) = 0;
};

class LCFilterView
{
public:
    virtual ~LCFilterView() = default;

    const fnd::Array &arrFilterModel() const { return m_arrFilterModel; }
    virtual void setArrFilterModel(const fnd::Array &groups) = 0;
    const fnd::Dict &dicUsingValue() const { return m_dicUsingValue; }
    virtual void setDicUsingValue(const fnd::Dict &choice) = 0;
    LCFilterViewDelegate *filterDelegate() const { return m_filterDelegate; }
    void setFilterDelegate(LCFilterViewDelegate *delegate) { m_filterDelegate = delegate; }

    // Every group's key -> its first item's value.
    static fnd::Dict defaultChoice(const fnd::Array &groups);

protected:
    fnd::Array m_arrFilterModel;
    fnd::Dict m_dicUsingValue;
    LCFilterViewDelegate *m_filterDelegate = nullptr;
};
