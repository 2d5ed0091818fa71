#pragma once
// The workshop's test console, the one the request-model editors open: runs on the app's
// query engine, starts each action's parameters from the remembered result of the action
// before it (a detail test from the first book found by the last search, a chapter-list test
// from the last detail ...), remembers a rule-based detail as the found book merged with its
// detail, and forgets the results that hung on an earlier search or category test when a new
// one succeeds.
//
// Main thread only.

#include "workshop/console/LPNetTestCon.h"

namespace kit {
class ViewController;
}

class ConfigJSNetTestCon : public LPNetTestCon
{
    Q_OBJECT

public:
    static ConfigJSNetTestCon *create() { return ui::createScreen<ConfigJSNetTestCon>(); }

    // Opens the console on a request configuration (edited in place: it is marked usable) of
    // the named source, whose runs they are, pushed on the navigation stack of `from`. Null
    // when `from` has no navigation stack.
    static ConfigJSNetTestCon *openConfig(kit::ViewController *from, const fnd::Dict &config,
                                          const QString &sourceName);
    // The same for the configuration a source holds under an action key ("searchBook",
    // "bookDetail" ...), given the source's address and header fields first. Null when the
    // source has no configuration there.
    static ConfigJSNetTestCon *open(kit::ViewController *from, const fnd::Dict &source,
                                    const QString &actionID);

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

protected:
    void viewDidLoad() override;

private:
    void addActionParams();
};
