#pragma once
// A scripted player for end-to-end tests; not a user feature. When the environment variable
// TRK_TEST_INPUT names an input script, a thread of its own plays it against the program: it
// waits, sends clicks, keys and menu commands to a window as window messages, answers message
// boxes, and writes the window's composed picture as PNG files into the folder named by
// TRK_TEST_CAPTURE (default: the current directory). Every message box it sees is also written
// to boxes.txt in that folder as "CAPTION: TEXT -> ANSWER" (UTF-8, one line a box).
// When the process exits, threads.txt there names the threads still running besides the one
// that exits: "threads N: NAME ...".
//
// The script has one command a line; '#' starts a comment:
//   window CLASS          the window that receives input and is captured (default: the first
//                         visible top-level window)
//   answer ID [TEXT]      the next message box whose text contains TEXT (any box without TEXT)
//                         gets the answer ID (1 OK, 2 Cancel, 6 Yes, 7 No); boxes without a
//                         matching answer get the answer nobody-can-see boxes get. Answers given
//                         before the first other command are in place before anything starts.
//                         ID 0 shows that box on the screen to be answered there (on a display
//                         nobody can see, it gets that display's answer).
//   wait MS               sleeps
//   await TEXT            waits until a message box whose text contains TEXT has been shown (at
//                         most 60 s; then the script stops with a message on stderr)
//   settle MS [LIMIT]     waits until the composed picture has stayed the same for MS
//                         milliseconds (at most LIMIT ms, default 30000; then the script stops
//                         with a message on stderr)
//   capture NAME          writes the composed picture as NAME.png
//   sound NAME            writes the mix a capture output (TRK_AUDIO_OUTPUT=capture) has played
//                         since the last sound command as NAME.raw: 16-bit stereo samples at the
//                         device's rate, 44100 Hz in the engine
//   frame [LIMIT]         waits until the window has shown a composed picture (at most LIMIT ms,
//                         default 30000)
//   mark NAME             appends "NAME NANOSECONDS PRESENTS" to marks.txt: the steady clock now
//                         (the monotonic clock every process shares) and the number of pictures
//                         presented so far, for timing from outside
//   mark NAME settled     the same for the moment the last settle saw the picture change last
//   move X Y              the pointer moved to client point (X, Y), no button held
//   click X Y [right]     a button press at client point (X, Y), held 120 ms, then its release
//   key VK [alt|shift|ctrl]  WM_KEYDOWN then WM_KEYUP of virtual-key code VK; while a dialog
//                         is up, the key goes to the innermost one with those modifiers held
//   press VK              the key VK pressed on the keyboard, held 60 ms: the key events go
//                         through the window system's event queue, so the keyboard device
//                         sees them as well as the window
//   button ID             a click on control ID of the innermost dialog (1 is OK, 2 Cancel); the
//                         script stops when no dialog has that control
//   type TEXT             the focused control of the innermost dialog (an edit) gets TEXT as
//                         typed (UTF-8); the script stops when no dialog control has the focus
//   command ID            WM_COMMAND with ID (a menu command)
//   close                 WM_CLOSE
// A line that cannot be read stops the script with a message on stderr.
namespace pf::window {

// Starts the player when TRK_TEST_INPUT is set; does nothing otherwise or when it runs already.
// Called once the window layer starts.
void start_test_driver_from_environment();

}  // namespace pf::window
