#pragma once
// Makes the native classes scripts may meet known to the script engine: the bridge
// (LCJSTool) and the HTML documents and elements rules hand over. Idempotent; the runner calls
// it before its first script.

void installScriptExports();
