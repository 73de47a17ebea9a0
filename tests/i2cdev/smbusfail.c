/* LD_PRELOAD library: the adapter starts failing part-way through a run.
 *
 *   RQ561_SMBUS_FAIL_AFTER=N   the first N SMBus transfers (ioctl I2C_SMBUS) pass; every later
 *                              one fails
 *   RQ561_SMBUS_FAIL_ERRNO=E   with this errno (a number)
 *   RQ561_SMBUS_FAIL_FUNCS=1   once failing, the functions query (I2C_FUNCS) fails as well, as
 *                              it does on an adapter that is gone
 *
 * Everything else goes to the C library's ioctl unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/i2c-dev.h>
#include <stdarg.h>
#include <stdlib.h>

static long EnvNumber(const char* name, long fallback) {
    const char* text = getenv(name);
    return text != NULL && *text != '\0' ? strtol(text, NULL, 0) : fallback;
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*real)(int, unsigned long, ...) = NULL;
    static long transfers = 0;
    static int failing = 0;
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (real == NULL) real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");

    if (request == I2C_SMBUS && ++transfers > EnvNumber("RQ561_SMBUS_FAIL_AFTER", -1) &&
        EnvNumber("RQ561_SMBUS_FAIL_AFTER", -1) >= 0) {
        failing = 1;
    }
    if (failing && (request == I2C_SMBUS ||
                    (request == I2C_FUNCS && EnvNumber("RQ561_SMBUS_FAIL_FUNCS", 0) != 0))) {
        errno = (int)EnvNumber("RQ561_SMBUS_FAIL_ERRNO", EIO);
        return -1;
    }
    return real(fd, request, argument);
}
