#pragma once

// The two run modes. Each ends the process itself. The tape mode lists the tape and writes the
// CAS, TAP and CSW files asked for, in this order.
[[noreturn]] void inspectTape();
[[noreturn]] void ripWav();
// The ripping mode without the process exit: returns the exit code (0 after a tape was written, 1 on
// a failure, whose error line has been printed).
int ripRecording();
