#pragma once

// The two run modes. Each ends the process itself.
[[noreturn]] void inspectTape();
[[noreturn]] void ripWav();
