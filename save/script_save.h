#pragma once
// The save commands of the script (TITLE, QUICKSAVE, LOADSLOT, SCANSLOTS, SAVEINFO, SLOTMAX) on the
// save manager and the quick-save ring.
void script_save_install();
