/*
 * Tears the program down through the subsystem interface. The game threads end first, so they no
 * longer run while the objects below go; most deletions ask first whether the object exists.
 */
#include "core/shutdown.h"

#include "core/startup.h"
#include "core/subsystems.h"

void shutdown_game() {
    cSubsystems& s = subsystems();
    release_game_threads();
    if (s.HasCursorSet()) s.DeleteCursorSet();
    if (s.HasPopup(ePopup::QuickLoad)) s.DeletePopup(ePopup::QuickLoad);
    if (s.HasPopup(ePopup::Shortcut)) s.DeletePopup(ePopup::Shortcut);
    if (s.HasD3DManager()) s.ReleaseD3DManager();
    if (s.HasDInput()) s.ReleaseDInput();
    s.ReleaseDirectSound();
    // Writes the configuration back, TRK_NORM included.
    if (s.HasConfig()) {
        // Saving needs the live object, so settings changed on a failing exit must be set before
        // this routine runs.
        s.SaveConfig();
        s.DeleteConfig();
    }
    if (s.HasSaveData()) s.DeleteSaveData();
    if (s.HasInputIF()) s.DeleteInputIF();
    s.Tim2FreeColorMap();
    s.DestroyMainWindow();
    if (g_instance_mutex != nullptr) {
        s.CloseInstanceMutex(g_instance_mutex);
        g_instance_mutex = nullptr;
    }
    s.QuickSaveRingFree();
    s.ScriptFree();
    s.InvalidateDesktop();
}
