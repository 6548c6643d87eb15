// The game loop's splash display. Earlier versions showed an image, a video or a text file in a
// window of its own before the game went on; this platform has no splash window, so each call
// shows nothing and reports success.
#pragma once

bool ShowSplashImage();
bool ShowSplashVideo();
bool ShowSplashText();
