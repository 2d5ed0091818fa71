#pragma once
// Puts read-aloud into the text reader: its speaker (TextReadSpeaker), its bar
// (TextReadSpeakBar) and the text view's "朗读" of a selection. nowPlaying gives the desktop's
// now-playing entry, where the book and chapter being read are published. Main thread, once at
// start.

#include <functional>

namespace av {
class MprisService;
}

void installReadAloud(std::function<av::MprisService *()> nowPlaying);
// A remote command (the players' 100 play ... 105 previous track) for the text being read
// aloud; false when nothing is read aloud.
bool readAloudRemoteControl(int command);
// The sound output in use went away (a headset pulled): reading aloud pauses where it is.
void readAloudOutputGone();
