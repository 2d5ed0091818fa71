#pragma once
// For targets that run scripts: the script engine keeps memory in its own collected heap,
// which the leak checker cannot follow.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libjavascriptcoregtk\n";
}
