// The layer elements of particle systems in newer-format games: what the particles (a library
// below the rooms) call to place, find and destroy them in the current room, installed at
// start-up. Main thread only.
#pragma once

// Fills the particles' host with the rooms' layer operations, the game header's format flag and
// the active-list update's depth queue.
void Room_InstallParticleHost();
