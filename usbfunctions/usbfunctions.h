#pragma once

// The evaluation board library: the two calls the program makes to reach the board.
// The transport behind them is chosen by the environment variable RQ561_BOARD, read by this
// library only: unset, empty or "sim" is the simulated board; "i2c:/dev/i2c-N[,...]" a Linux
// I2C adapter.

#include <cstdint>

// Loads the board's firmware from a NUL-terminated path of 8-bit characters.
// Negative: the download failed (a one-line diagnostic may go to standard error); 0 or more: ok.
int16_t LoadFirmWare(const char* path);

// One vendor request. direction 1: read `length` bytes into buffer; direction 0: the request,
// value and index carry the whole command. 0: success; anything else: failure.
int16_t VendorIORequest(uint16_t request, int32_t value, int32_t index, uint16_t direction,
                        uint16_t length, uint8_t* buffer);
