/*
 * Reads the three values after a data CSV row's time with double-precision parsing, for rows the
 * fast path rejects.
 */
#include "logformat/datacsvread.h"

namespace logformat {

bool ParseDataCsvValuesGenerally(const char* p, const char* end, LogRow& row) {
    std::array<double, 3> fields{};
    for (double& field : fields) {
        // Each value must be preceded directly by a comma; blanks may follow it.
        if (p == end || *p != ',') return false;
        p = SkipBlanks(p + 1, end);
        p = ParseNumber(p, end, field);
        if (p == nullptr) return false;
    }
    if (SkipBlanks(p, end) != end) return false;
    row.temperature = static_cast<float>(fields[0]);
    row.thyst = static_cast<float>(fields[1]);
    row.tos = static_cast<float>(fields[2]);
    return true;
}

}  // namespace logformat
