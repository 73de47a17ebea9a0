#include "logformat/logreader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "logformat/datacsv.h"
#include "logformat/sensorcsv.h"
#include "logformat/sensorcsvread.h"

namespace {

using logformat::LogKind;
using logformat::LogReadResult;
using logformat::LogRow;
using logformat::LogRun;
using logformat::LogSeries;
using logformat::ParseLog;

// Header block as the logger writes it: the degree sign is the byte 0xB0.
const std::string Header =
    "\r\nRQ561 Log File,\r\n\r\nTime,Temp \xb0"
    "C,THYST \xb0"
    "C,TOS \xb0"
    "C\r\n";

// The logger's own worked example: four steps of 250 ms.
const std::string Example = Header +
                            "0, 24.938, 75, 80,\r\n"
                            ".25, 25, 75, 80,\r\n"
                            ".5, 25.062, 75, 80,\r\n"
                            ".75,-.5, 75, 80,\r\n";

class LocalZone : public ::testing::Test {
protected:
    // A zone with summer time, so local-time handling is really exercised.
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
};

TEST(ClassicLog, TheLoggersExampleReadsBack) {
    const LogReadResult result = ParseLog(Example);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.content.kind, LogKind::Classic);
    ASSERT_EQ(result.content.runs.size(), 1u);
    const auto& rows = result.content.runs[0].rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(result.content.runs[0].firstLine, 5);
    const LogRow want[] = {
        {0, 24.938f, 75, 80}, {250, 25, 75, 80}, {500, 25.062f, 75, 80}, {750, -0.5f, 75, 80}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].timeMs, want[i].timeMs) << i;
        EXPECT_EQ(rows[i].temperature, want[i].temperature) << i;
        EXPECT_EQ(rows[i].thyst, want[i].thyst) << i;
        EXPECT_EQ(rows[i].tos, want[i].tos) << i;
    }
    EXPECT_TRUE(result.content.note.empty());
}

TEST(ClassicLog, EachStartOfLoggingIsARunOfItsOwn) {
    // Started twice on one file, and a third time without a single line logged.
    const std::string twice = Example + Header + "0, 21, 70, 75,\r\n.1, 21.5, 70, 75,\r\n" + Header;
    const LogReadResult result = ParseLog(twice);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.content.runs.size(), 3u);
    EXPECT_EQ(result.content.runs[0].rows.size(), 4u);
    ASSERT_EQ(result.content.runs[1].rows.size(), 2u);
    EXPECT_EQ(result.content.runs[1].rows[0].timeMs, 0);  // time restarts with the run
    EXPECT_EQ(result.content.runs[1].rows[1].timeMs, 100);
    EXPECT_EQ(result.content.runs[1].firstLine, 13);
    EXPECT_TRUE(result.content.runs[2].rows.empty());
}

TEST(ClassicLog, NumbersInEveryFormTheLoggerWritesAndLongOnes) {
    // Times beyond a day, negative values without a leading zero, LF-only line ends, and
    // numbers with more digits than the fast path takes.
    const std::string text = Header +
                             "86399.9,-55.062, 0,-.5,\n"
                             "100000, 0, 127, 126.9375,\n"
                             "1.5, 25.12345678901234567, 1e1, 2.5E-1,\n";
    const LogReadResult result = ParseLog(text);
    ASSERT_TRUE(result.ok) << result.error;
    const auto& rows = result.content.runs.at(0).rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].timeMs, 86'399'900);
    EXPECT_EQ(rows[0].temperature, -55.062f);
    EXPECT_EQ(rows[0].tos, -0.5f);
    EXPECT_EQ(rows[1].timeMs, 100'000'000);
    EXPECT_EQ(rows[1].tos, 126.9375f);
    EXPECT_EQ(rows[2].temperature, 25.12345678901234567f);
    EXPECT_EQ(rows[2].thyst, 10);
    EXPECT_EQ(rows[2].tos, 0.25f);
}

TEST(ClassicLog, FastNumbersAreCorrectlyRounded) {
    // Every temperature the logger can write, on the sensor's grid, rounded to three decimals:
    // each must read back to the float that the text stands for.
    std::string text = Header;
    for (int code = -880; code <= 2032; ++code) {
        char line[64];
        std::snprintf(line, sizeof line, "%d.%d,%.3f, 0, 0,\r\n", code + 1000, 7, code / 16.0);
        text += line;
    }
    const LogReadResult result = ParseLog(text);
    ASSERT_TRUE(result.ok) << result.error;
    const auto& rows = result.content.runs.at(0).rows;
    ASSERT_EQ(rows.size(), 2032u + 880u + 1u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.3f", (static_cast<int>(i) - 880) / 16.0);
        ASSERT_EQ(rows[i].temperature, std::strtof(expected, nullptr)) << expected;
    }
}

TEST(ClassicLog, EveryLengthOfIntegerAndFractionPart) {
    // Digit runs of every length around the eight read at once, with and without enough bytes
    // after them, must read as the C library reads them.
    const std::string digits = "98765432109876543210";
    std::string text = Header;
    std::vector<std::string> written;
    for (std::size_t whole = 0; whole <= 10; ++whole) {
        for (std::size_t fraction = 0; fraction <= 10; ++fraction) {
            if (whole + fraction == 0) continue;
            std::string number = digits.substr(0, whole);
            if (fraction > 0) number += "." + digits.substr(whole, fraction);
            written.push_back(number);
            text += number + ", " + number + ",-" + number + ", 0,\r\n";
        }
    }
    text += "1, 2, 3, 4.5,";  // the last field ends the file, fewer than eight bytes on
    const LogReadResult result = ParseLog(text);
    ASSERT_TRUE(result.ok) << result.error;
    const auto& rows = result.content.runs.at(0).rows;
    ASSERT_EQ(rows.size(), written.size() + 1);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const double value = std::strtod(written[i].c_str(), nullptr);
        EXPECT_EQ(rows[i].timeMs, std::llround(value * 1000)) << written[i];
        EXPECT_EQ(rows[i].temperature, static_cast<float>(value)) << written[i];
        EXPECT_EQ(rows[i].thyst, static_cast<float>(-value)) << written[i];
    }
    EXPECT_EQ(rows.back().tos, 4.5f);
}

TEST_F(LocalZone, DataCsvRoundTrips) {
    // Across the spring change to summer time, where local times skip an hour.
    const std::int64_t start =
        1'774'744'200'000;  // 2026-03-29 01:30 local, half an hour before the change
    std::string text = logformat::DataCsvHeader();
    std::vector<LogRow> written;
    for (int i = 0; i < 40; ++i) {
        const LogRow row{start - 3'600'000 + i * 180'001, 20 + i / 16.0f, -0.5f, 127};
        written.push_back(row);
        text += logformat::DataCsvRow(row);
    }
    const LogReadResult result = ParseLog(text);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.content.kind, LogKind::DataCsv);
    const auto& rows = result.content.runs.at(0).rows;
    ASSERT_EQ(rows.size(), written.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].timeMs, written[i].timeMs) << logformat::DataCsvTime(written[i].timeMs);
        EXPECT_EQ(rows[i].temperature, written[i].temperature);
        EXPECT_EQ(rows[i].thyst, written[i].thyst);
        EXPECT_EQ(rows[i].tos, written[i].tos);
    }
}

TEST_F(LocalZone, DataCsvRowIsWhatASpreadsheetExpects) {
    // 2026-07-01 12:00:00.007 in Berlin (summer time, UTC+2).
    const std::int64_t t = 1'782'900'000'007;
    EXPECT_EQ(logformat::DataCsvTime(t), "2026-07-01T12:00:00.007");
    EXPECT_EQ(logformat::DataCsvRow({t, 25.0625f, -0.5f, 80}),
              "2026-07-01T12:00:00.007,25.0625,-0.5,80\r\n");
    EXPECT_EQ(logformat::DataCsvRow({t, 0.1f, 0, -55.0625f}),
              "2026-07-01T12:00:00.007,0.1,0,-55.0625\r\n");
    EXPECT_EQ(logformat::DataCsvHeader(),
              "Time,Temperature (\xc2\xb0"
              "C),THYST (\xc2\xb0"
              "C),TOS (\xc2\xb0"
              "C)\r\n");
    // Also readable with a byte-order mark, as some editors save it.
    const LogReadResult result =
        ParseLog("\xef\xbb\xbf" + logformat::DataCsvHeader() + "2026-07-01 12:00:00,1,2,3\n");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.content.runs.at(0).rows.at(0).timeMs, t - 7);
}

// The logger's csv log, written by the logger's own row writer: one run per sensor, exact
// times from the written offsets whatever the reader's time zone.
TEST_F(LocalZone, SensorCsvLogReadsBackOneRunWithASeriesPerSensor) {
    const std::int64_t start = 1'774'744'200'000;  // half an hour before summer time begins
    std::string text = SensorCsvHeader().toStdString();
    std::vector<LogRow> written[2];
    for (int i = 0; i < 40; ++i) {
        const std::int64_t t = start + i * 180'001;
        const LogRow rq561{t, 20 + i / 16.0f, -0.5f, 127};
        const LogRow lm75{t + 3, -55 + i / 2.0f, 75, 80};
        text += SensorCsvRow({t, i * 180'001'000LL, 0x48, "rq561", rq561.temperature, rq561.thyst,
                              rq561.tos, i % 2 == 0})
                    .toStdString();
        text += SensorCsvRow({t + 3, i * 180'001'000LL + 3000, 0x4d, "lm75", lm75.temperature,
                              lm75.thyst, lm75.tos, false})
                    .toStdString();
        written[0].push_back(rq561);
        written[1].push_back(lm75);
    }
    setenv("TZ", "America/New_York", 1);  // another zone than the one that wrote the times
    tzset();
    const LogReadResult result = ParseLog(text);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.content.kind, LogKind::SensorCsv);
    ASSERT_EQ(result.content.runs.size(), 1u);
    const LogRun& run = result.content.runs[0];
    ASSERT_EQ(run.otherSensors.size(), 1u);
    const LogSeries* series[2] = {&run, &run.otherSensors[0]};
    EXPECT_EQ(series[0]->sensor, "0x48 rq561");
    EXPECT_EQ(series[1]->sensor, "0x4d lm75");
    EXPECT_EQ(series[0]->firstLine, 2);
    EXPECT_EQ(series[1]->firstLine, 3);
    for (std::size_t r = 0; r < 2; ++r) {
        const auto& rows = series[r]->rows;
        ASSERT_EQ(rows.size(), written[r].size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].timeMs, written[r][i].timeMs) << r << ' ' << i;
            EXPECT_EQ(rows[i].temperature, written[r][i].temperature) << r << ' ' << i;
            EXPECT_EQ(rows[i].thyst, written[r][i].thyst) << r << ' ' << i;
            EXPECT_EQ(rows[i].tos, written[r][i].tos) << r << ' ' << i;
        }
    }
    // Offsets west of UTC, "Z" and a leap day.
    const std::string header = SensorCsvHeader().toStdString();
    const LogReadResult zones =
        ParseLog(header + "2024-02-29T23:30:00.5-05:30,0,0x48,rq561,1,2,3,0\n" +
                 "2024-03-01T05:00:00Z,1,0x48,rq561,1,2,3,1\n");
    ASSERT_TRUE(zones.ok) << zones.error;
    EXPECT_EQ(zones.content.runs.at(0).rows.at(0).timeMs, 1'709'269'200'500);
    EXPECT_EQ(zones.content.runs.at(0).rows.at(1).timeMs, 1'709'269'200'000);
}

// Sensors that join late, leave, or come in any order each keep their own series, in the order
// they first appear; a log of one sensor has no others.
// The short compare of a row's sensor and limits with the last row's: every length it takes,
// with one byte changed at every place, against memcmp.
TEST(SensorCsvLog, ShortCompareAgreesWithMemcmp) {
    for (std::size_t n = 0; n <= 24; ++n) {
        const std::string a = std::string(",75,80,0,0x48,rq561,lm75").substr(0, n);
        for (std::size_t at = 0; at <= n; ++at) {
            std::string b = a;
            if (at < n) b[at] ^= 0x20;
            EXPECT_EQ(logformat::SameBytes(a.data(), b.data(), n),
                      std::memcmp(a.data(), b.data(), n) == 0)
                << "length " << n << ", changed at " << at;
        }
    }
}

TEST(SensorCsvLog, SensorsInAnyOrderKeepTheirSeries) {
    const std::string header = SensorCsvHeader().toStdString();
    auto rowOf = [](int second, const char* sensor, const char* temperature) {
        return "2026-03-01T05:00:0" + std::to_string(second) + ".000+00:00," +
               std::to_string(second) + ".000," + sensor + "," + temperature + ",75,80,0\n";
    };
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        // per series: sensor, first line, temperatures
        std::vector<std::tuple<std::string, int, std::vector<float>>> want;
    };
    const std::vector<Case> cases = {
        {"one sensor",
         {rowOf(0, "0x48,rq561", "25"), rowOf(1, "0x48,rq561", "25.5")},
         {{"0x48 rq561", 2, {25, 25.5f}}}},
        {"a sensor joins late and another leaves",
         {rowOf(0, "0x48,rq561", "25"), rowOf(0, "0x4f,lm75", "1"), rowOf(1, "0x48,rq561", "26"),
          rowOf(1, "0x4a,lm75", "-2.5"), rowOf(2, "0x48,rq561", "27"), rowOf(2, "0x4a,lm75", "-3")},
         {{"0x48 rq561", 2, {25, 26, 27}}, {"0x4f lm75", 3, {1}}, {"0x4a lm75", 5, {-2.5f, -3}}}},
        {"rows of one sample in another order",
         {rowOf(0, "0x49,lm75", "20"), rowOf(0, "0x48,rq561", "21"), rowOf(1, "0x48,rq561", "22"),
          rowOf(1, "0x49,lm75", "23")},
         {{"0x49 lm75", 2, {20, 23}}, {"0x48 rq561", 3, {21, 22}}}},
    };
    for (const Case& c : cases) {
        std::string text = header;
        for (const std::string& row : c.rows) text += row;
        const LogReadResult result = ParseLog(text);
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
        ASSERT_EQ(result.content.runs.size(), 1u) << c.name;
        const LogRun& run = result.content.runs[0];
        ASSERT_EQ(run.otherSensors.size() + 1, c.want.size()) << c.name;
        for (std::size_t s = 0; s < c.want.size(); ++s) {
            const LogSeries& series = s == 0 ? run : run.otherSensors[s - 1];
            const auto& [sensor, firstLine, temperatures] = c.want[s];
            EXPECT_EQ(series.sensor, sensor) << c.name;
            EXPECT_EQ(series.firstLine, firstLine) << c.name << ' ' << sensor;
            ASSERT_EQ(series.rows.size(), temperatures.size()) << c.name << ' ' << sensor;
            for (std::size_t i = 0; i < temperatures.size(); ++i) {
                EXPECT_EQ(series.rows[i].temperature, temperatures[i]) << c.name << ' ' << sensor;
            }
        }
    }
    // Only the header: a log with no run.
    const LogReadResult empty = ParseLog(header);
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_TRUE(empty.content.runs.empty());
}

TEST(DamagedLog, ClearMessageNamingTheLine) {
    const std::string csv = logformat::DataCsvHeader();
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"not a log at all", "hello,world\r\n", 1, "not a log of this program"},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 1, "\"?PNG\""},
        {"a field that is no number", Header + "0, 24.938, 75, 80,\r\n.25, abc, 75, 80,\r\n", 6,
         "\".25, abc, 75, 80,\""},
        {"a field missing", Header + "0, 24.938, 75,\r\n", 5, "four numbers"},
        {"a field too many", Header + "0, 24.938, 75, 80, 1,\r\n", 5, "four numbers"},
        {"data before any header", "0, 24.938, 75, 80,\r\n", 1, "not a log"},
        {"title without column names", "\r\nRQ561 Log File,\r\nTime;Temp\r\n", 3,
         "expected the column names"},
        {"a line cut in the middle, not the last", Header + "0, 24.9\r\n.25, 25, 75, 80,\r\n", 5,
         "four numbers"},
        {"a csv time that is no time", csv + "2026-13-01T00:00:00.000,1,2,3\r\n", 2, "local time"},
        {"a csv row with a value missing", csv + "2026-07-01T12:00:00.000,1,2\r\n", 2,
         "three numbers"},
        {"a csv row of the classic kind", csv + "0, 24.938, 75, 80,\r\n", 2, "local time"},
        {"a very long line", Header + std::string(5000, '7') + "\r\n", 5, "..."},
        {"a sensor csv row with a field missing",
         SensorCsvHeader().toStdString() + "2026-12-13T06:00:00.000+01:00,0.000,0x48,rq561,1,2,3\n",
         2, "an address such as 0x48"},
        {"a sensor csv row with an unknown device",
         SensorCsvHeader().toStdString() +
             "2026-12-13T06:00:00.000+01:00,0.000,0x48,lm76,1,2,3,0\n",
         2, "rq561 or lm75"},
        {"a sensor csv time without its offset",
         SensorCsvHeader().toStdString() + "2026-12-13T06:00:00.000,0.000,0x48,rq561,1,2,3,0\n", 2,
         "+01:00"},
        {"a sensor csv day that does not exist",
         SensorCsvHeader().toStdString() +
             "2026-02-29T06:00:00.000+01:00,0.000,0x48,rq561,1,2,3,0\n",
         2, "+01:00"},
        {"a sensor csv output that is no 0 or 1",
         SensorCsvHeader().toStdString() +
             "2026-12-13T06:00:00.000+01:00,0.000,0x48,rq561,1,2,3,2\n",
         2, "0 or 1"},
        {"a line longer than the reading buffer", Header + std::string(300'000, '7') + "\r\n", 5,
         "..."},
        {"a point alone", Header + "0, ., 75, 80,\r\n", 5, "four numbers"},
        {"two points, after a number in another form",
         Header + "0, 1e1, 75, 80,\r\n.25, 1.2.3, 75, 80,\r\n", 6, "four numbers"},
        {"a csv time of zero bytes", csv + std::string(13, '\0') + ":00:00.000,1,2,3\r\n", 2,
         "local time"},
        {"a csv hour that turns bad",
         csv + "2026-07-01T12:59:59.9,1,2,3\r\n2026-07-01T24:00:00,1,2,3\r\n", 3, "local time"},
    };
    for (const Case& c : cases) {
        const LogReadResult result = ParseLog(c.text);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.errorLine, c.line) << c.what;
        EXPECT_EQ(result.error.rfind("Line " + std::to_string(c.line) + ": ", 0), 0u)
            << c.what << ": " << result.error;
        EXPECT_NE(result.error.find(c.says), std::string::npos) << c.what << ": " << result.error;
        EXPECT_LT(result.error.size(), 400u) << c.what;
    }
}

TEST(DamagedLog, WholeFileProblemsNameNoLine) {
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"", "empty"},
        {"\r\n\r\n", "empty"},
        {"RQ561 Lo", "only line was not complete"},
        {"\r\nRQ561 Log File,\r\n", "ends before the column names"},
    };
    for (const Case& c : cases) {
        const LogReadResult result = ParseLog(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.errorLine, 0) << c.text;
        EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
    }
    const LogReadResult missing = logformat::ReadLogFile("/nonexistent/folder/log.csv");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("could not be opened"), std::string::npos);
}

TEST(DamagedLog, APartlyWrittenLastLineIsLeftOutWithANote) {
    const std::string cases[] = {
        Example + ".9, 25.1",        // cut inside a field
        Example + "1, 25.1, 75, 8",  // cut before the last comma
        Example + "\r\nRQ561 Log",   // cut inside the next run's title
        logformat::DataCsvHeader() + "2026-07-01T12:00:00.000,1,2,3\r\n2026-07-01T12:0",
    };
    for (const std::string& text : cases) {
        const LogReadResult result = ParseLog(text);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_NE(result.content.note.find("was not complete"), std::string::npos);
        EXPECT_NE(result.content.note.find("line "), std::string::npos);
        EXPECT_FALSE(result.content.runs.at(0).rows.empty());
    }
    // A whole last line that only lacks its line end is a reading like any other.
    const LogReadResult whole = ParseLog(Example + "1, 25.1, 75, 80,");
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.content.runs.at(0).rows.size(), 5u);
    EXPECT_TRUE(whole.content.note.empty());
}

// The file is read through a buffer of its own size: lines that cross its edge at every offset,
// a run's header block among them, and a line longer than the buffer must read as any other.
TEST(LogFile, LinesAcrossTheReadingBuffersEdge) {
    std::string text;
    std::vector<std::vector<LogRow>> runs(3);
    int i = 0;
    for (auto& run : runs) {
        text += Header;
        for (int n = 0; n < 20'000; ++n, ++i) {
            // Lines of 12 to 40 bytes, so edges fall at every offset in a line.
            const LogRow row{n * 250LL, static_cast<float>((i % 2900) - 880) / 16.0f,
                             static_cast<float>(i % 7), -55.5f};
            char line[96];
            std::snprintf(line, sizeof line, "%.2f,%s%.4f,%*d,%.1f,%s\r\n", n * 0.25,
                          i % 3 ? " " : "", row.temperature, 1 + i % 9, static_cast<int>(row.thyst),
                          row.tos, i % 5 ? "" : "   ");
            text += line;
            run.push_back(row);
        }
    }
    text += "1, 2, 3, 4," + std::string(300'000, ' ') + "\n";  // longer than the buffer
    runs.back().push_back({1000, 2, 3, 4});

    const std::string path = ::testing::TempDir() + "rq561_logreader_edges.csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    const LogReadResult fromDisk = logformat::ReadLogFile(path);
    std::remove(path.c_str());
    for (const LogReadResult& result : {fromDisk, ParseLog(text)}) {
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.content.runs.size(), runs.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const auto& rows = result.content.runs[r].rows;
            EXPECT_EQ(result.content.runs[r].firstLine, 5 + static_cast<int>(r) * 20'004);
            ASSERT_EQ(rows.size(), runs[r].size()) << r;
            for (std::size_t n = 0; n < rows.size(); ++n) {
                ASSERT_EQ(rows[n].timeMs, runs[r][n].timeMs) << r << ' ' << n;
                ASSERT_EQ(rows[n].temperature, runs[r][n].temperature) << r << ' ' << n;
                ASSERT_EQ(rows[n].thyst, runs[r][n].thyst) << r << ' ' << n;
                ASSERT_EQ(rows[n].tos, runs[r][n].tos) << r << ' ' << n;
            }
        }
    }
}

// A large file without line ends, such as a disk image of zeros, is given up on after a bounded
// read instead of being read whole into memory.
TEST(LogFile, AHugeLineIsRefusedWithoutReadingItAll) {
    const std::string text = Header + std::string(40u << 20, '\0');
    const LogReadResult result = ParseLog(text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorLine, 5);
    EXPECT_NE(result.error.find("longer than 16 MiB"), std::string::npos) << result.error;
}

// Opening a FIFO for reading waits for a writer: the viewer must refuse it at once instead.
TEST(LogFile, WhatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = ::testing::TempDir() + "rq561_logreader_fifo.csv";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, ::testing::TempDir(), std::string("/dev/zero")}) {
        const LogReadResult result = logformat::ReadLogFile(path);
        EXPECT_FALSE(result.ok) << path;
        EXPECT_EQ(result.errorLine, 0) << path;
        EXPECT_NE(result.error.find("not a regular file"), std::string::npos) << result.error;
    }
    std::remove(fifo.c_str());
}

TEST(LogFile, ReadsFromDisk) {
    const std::string path = ::testing::TempDir() + "rq561_logreader_test.csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << Example;
    }
    const LogReadResult result = logformat::ReadLogFile(path);
    std::remove(path.c_str());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.content.runs.at(0).rows.size(), 4u);
}

}  // namespace

// The window logs a sensor charted beside the selected one with its temperature alone: such a
// row reads back with NaN setpoints; a row with only some of the three empty is no row.
TEST(SensorCsvLog, RowsOfTheTemperatureAloneReadBack) {
    const std::int64_t t = 1'774'744'200'000;
    std::string text = SensorCsvHeader().toStdString();
    text += SensorCsvRow({t, 0, 0x48, "rq561", 25.0625, 75, 80, false}).toStdString();
    text +=
        SensorCsvRow({t + 4, 4000, 0x49, "lm75", 24.5, std::nullopt, std::nullopt, std::nullopt})
            .toStdString();
    const LogReadResult result = ParseLog(text);
    ASSERT_TRUE(result.ok) << result.error;
    const LogRun& run = result.content.runs.at(0);
    ASSERT_EQ(run.otherSensors.size(), 1u);
    const LogRow& beside = run.otherSensors[0].rows.at(0);
    EXPECT_EQ(beside.timeMs, t + 4);
    EXPECT_EQ(beside.temperature, 24.5f);
    EXPECT_TRUE(std::isnan(beside.thyst));
    EXPECT_TRUE(std::isnan(beside.tos));
    EXPECT_EQ(run.rows.at(0).thyst, 75.0f);

    for (const char* rest : {"24.5,,,0", "24.5,75,,", "24.5,,80,", ",,,"}) {
        const std::string line =
            "2026-12-13T06:00:00.000+01:00,0.000,0x49,lm75," + std::string(rest) + "\n";
        EXPECT_FALSE(ParseLog(SensorCsvHeader().toStdString() + line).ok) << rest;
    }
}

// The logger's rows are read the fast way when they are as it writes them; whatever that way
// takes, the general way takes too, with the same values, and near misses are left to it.
TEST(SensorCsvLog, TheFastWayTakesOnlyWhatTheGeneralWayReadsAlike) {
    struct Case {
        const char* line;
        bool fast;  // read the fast way
    };
    const Case cases[] = {
        {"2026-12-13T06:00:00.000+01:00,0.000,0x48,rq561,25.0625,75,80,0", true},
        {"2026-12-13T06:59:60.999-05:30,86400.123,0x4f,lm75,-55,-0.5,127.875,1", true},
        {"2026-12-13T06:00:00.000+01:00,0.000,0x4D,lm75,1,2,3,0", true},
        {"2026-12-13T06:00:00.000+01:00,0.000,0x9,lm75,1,2,3,0", true},
        {"2026-12-13T06:00:00.5+01:00,0.000,0x48,rq561,1,2,3,0", false},     // short fraction
        {"2026-12-13T06:00:00.000Z,0.000,0x48,rq561,1,2,3,0", false},        // Z
        {"2026-12-13T06:00:00.000+01:00, 0.000,0x48,rq561,1,2,3,0", false},  // blank
        {"2026-12-13T06:00:00.000+01:00,0.000,0x48,rq561, 1,2,3,0", false},
        {"2026-12-13T06:00:00.000+01:00,0.000,0x48,rq561,1e1,2,3,0", false},
        {"2026-12-13T06:00:00.000+01:00,0.000,0x48,rq561,+1,2,3,0", false},
        {"2026-12-13T06:00:00.000+01:00,0.000,0x48,rq561,1,2,3,2", false},
        {"2026-12-13T06:00:00.000+01:00,0.000,0x48,rq561,1,2,3,0,", false},
        {"2026-12-13T06:00:00.000+01:00,0.000,0x48,RQ561,1,2,3,0", false},
        {"2026-12-13T06:00:00.000+01:00,0.000,0x148,rq561,1,2,3,0", false},
        {"2026-12-13T06:00:00.000+01:00,0.000,48,rq561,1,2,3,0", false},
        {"2026-12-13T06:61:00.000+01:00,0.000,0x48,rq561,1,2,3,0", false},
        {"2026-02-30T06:00:00.000+01:00,0.000,0x48,rq561,1,2,3,0", false},
        {"2026-12-13T06:00:00.000+24:00,0.000,0x48,rq561,1,2,3,0", false},
    };
    logformat::SensorCsvRows fast;
    for (const Case& c : cases) {
        std::string padded = std::string(c.line) + std::string(16, '\0');
        const std::string_view line(padded.data(), std::strlen(c.line));
        LogRow quick{};
        LogRow general{};
        std::string_view quickSensor;
        std::string_view generalSensor;
        EXPECT_EQ(fast.Parse(line, quick, quickSensor), c.fast) << c.line;
        const bool read = logformat::ParseSensorCsvRow(line, general, generalSensor);
        if (!c.fast) continue;
        ASSERT_TRUE(read) << c.line;
        EXPECT_EQ(quick.timeMs, general.timeMs) << c.line;
        EXPECT_EQ(quick.temperature, general.temperature) << c.line;
        EXPECT_EQ(quick.thyst, general.thyst) << c.line;
        EXPECT_EQ(quick.tos, general.tos) << c.line;
        EXPECT_EQ(quickSensor, generalSensor) << c.line;
    }
}

// Limits read once are kept for the lines after that repeat them byte for byte; any change, even
// one that only lengthens a number or the line end, is read afresh. In every format.
TEST(AnyLog, ChangedLimitsAreReadAfresh) {
    struct Limits {
        const char* thyst;
        const char* tos;
        const char* end;  // the line end
        float thystValue;
        float tosValue;
    };
    const std::vector<Limits> limits = {
        {"75", "80", "\r\n", 75, 80},      {"75", "80", "\r\n", 75, 80},
        {"70", "80", "\r\n", 70, 80},      {"75", "80", "\r\n", 75, 80},
        {"75", "800", "\r\n", 75, 800},    {"75", "80", "\n", 75, 80},
        {"75.5", "80", "\r\n", 75.5f, 80}, {"75.5", "80", "\r\n", 75.5f, 80},
        {"-7", "80", "\r\n", -7, 80},      {"75", "80", "\r\n", 75, 80},
    };
    std::string classic =
        "RQ561 Log File,\r\nTime,Temp \xb0"
        "C,THYST \xb0"
        "C,TOS \xb0"
        "C\r\n";
    std::string data = logformat::DataCsvHeader();
    std::string sensor = SensorCsvHeader().toStdString();
    for (std::size_t i = 0; i < limits.size(); ++i) {
        const Limits& l = limits[i];
        const std::string second = std::to_string(10 + i);
        classic += second + ", 25, " + l.thyst + ", " + l.tos + "," + l.end;
        data += "2026-03-14T09:26:" + second + ".5,25," + l.thyst + "," + l.tos + l.end;
        sensor += "2026-03-14T09:26:" + second + ".500+01:00,1.000,0x48,rq561,25," + l.thyst + "," +
                  l.tos + "," + (i % 3 == 0 ? "1" : "0") + "\n";
    }
    for (const std::string& text : {classic, data, sensor}) {
        const LogReadResult result = ParseLog(text);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(result.content.runs.size(), 1u);
        const std::vector<LogRow>& rows = result.content.runs[0].rows;
        ASSERT_EQ(rows.size(), limits.size()) << text;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].temperature, 25) << i << '\n' << text;
            EXPECT_EQ(rows[i].thyst, limits[i].thystValue) << i << '\n' << text;
            EXPECT_EQ(rows[i].tos, limits[i].tosValue) << i << '\n' << text;
        }
    }
}
