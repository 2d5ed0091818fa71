#pragma once
// Hands the reader chrome to the readers: the reader layer knows the bar factory only by
// its interface, the chrome layer implements it.

void wireReaderChrome();
