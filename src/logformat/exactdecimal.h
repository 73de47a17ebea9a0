#pragma once

#include <QByteArray>

// The shortest plain decimal that reads back as exactly `value`: 25.0625, 75, -0.5. Register
// values are multiples of 1/256, so this is their exact value.
QByteArray ExactDecimal(double value);
