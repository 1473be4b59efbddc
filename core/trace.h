#pragma once
// The engine's trace routine: class-level diagnostics of the form "class::Method : reason".
// It writes nothing unless the environment variable TRK_TRACE is set, then it writes to stderr.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
