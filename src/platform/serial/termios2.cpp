/*
 * Sets and reads arbitrary serial speeds through the termios2 ioctls. SetCustomBaud reads the
 * port's current settings, marks both directions as custom speeds with BOTHER, stores the rate and
 * writes the settings back; ReadBaud2 reports the speeds the driver holds.
 */
#include "platform/serial/termios2.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace platform {

bool SetCustomBaud(int fd, unsigned baud)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    // The output field is cleared before BOTHER is set, and the input field sits IBSHIFT bits
    // higher, so both directions take the custom rate.
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    tio.c_cflag &= ~(CBAUD << IBSHIFT);
    tio.c_cflag |= BOTHER << IBSHIFT;
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

bool ReadBaud2(int fd, unsigned* ispeed, unsigned* ospeed)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    *ispeed = tio.c_ispeed;
    *ospeed = tio.c_ospeed;
    return true;
}

} // namespace platform
