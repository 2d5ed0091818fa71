#pragma once
// Puts read-aloud into the text reader: its speaker (TextReadSpeaker), its bar
// (TextReadSpeakBar) and the text view's "朗读" of a selection. nowPlaying is where the book and
// chapter being read are published, and where the desktop's media keys come from (nullptr:
// nowhere). Main thread, once at start.

namespace av {
class MprisService;
}

void installReadAloud(av::MprisService *nowPlaying);
