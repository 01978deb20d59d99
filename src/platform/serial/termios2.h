#pragma once
// Baud rates without a B-constant (512000) need termios2 with BOTHER; <asm/termbits.h> clashes
// with <termios.h>, so these live in their own translation unit.
namespace platform {
bool SetCustomBaud(int fd, unsigned baud);
bool ReadBaud2(int fd, unsigned* ispeed, unsigned* ospeed);
} // namespace platform
