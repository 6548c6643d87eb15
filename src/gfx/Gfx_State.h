// The graphics library's process-wide settings as a fresh process has them: the device's state
// description, the camera cache, the current and pending shader, the drawing switches (culling,
// corner ids, vector antialiasing, font page size and antialiasing, surface depth, texture log
// level) and the frame's counters. The textures, surfaces, buffers, fonts and the device itself are
// let go at the end of every game, while the OpenGL context is still there; nothing here may touch
// OpenGL. What stays: FreeType's library once made, the shader programs' translation cache (keyed by
// the compiled program's bytes) and the hosts the runner installs (the program's wiring).
#pragma once

void Gfx_ResetState();
