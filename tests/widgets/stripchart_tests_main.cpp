/*
 * Runs the strip chart tests under a QApplication, returning their result.
 */
#include <QApplication>

int RunStripChartTests(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return RunStripChartTests(argc, argv);
}
