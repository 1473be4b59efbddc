#pragma once
// The one shutdown routine: deletes whatever exists, in a fixed order, and is safe to call when
// start-up stopped halfway.
void shutdown_game();
