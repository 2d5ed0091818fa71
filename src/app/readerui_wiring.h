#pragma once
// Hands the reader chrome to the readers: the reader layer knows the bar factory and the
// text reader's chrome only by their interfaces, the chrome layer implements them.

void wireReaderChrome();
// Hands read-aloud (its speaker and bar) to the text reader.
class AppDelegate;
void wireReadAloud(AppDelegate &delegate);
