#pragma once
// The engine's own implementation of cSubsystems: the composition that joins core to the
// graphics, script, input and scene folders.

// Makes it the implementation core uses unless a test installed another.
void install_engine_subsystems();
