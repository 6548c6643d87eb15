/*
 * Stubs that show nothing and always report success.
 */
#include "game/Splash.h"

bool ShowSplashImage() { return true; }
bool ShowSplashVideo() { return true; }
bool ShowSplashText() { return true; }
