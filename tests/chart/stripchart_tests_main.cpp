/*
 * Runs the widget, view, painter, cursor and extra-sensor test suites in turn under one
 * QApplication, so the widget tests have the application object they need.
 */
#include <QApplication>

int RunStripChartTests(int argc, char** argv);
int RunChartViewTests(int argc, char** argv);
int RunChartPainterTests(int argc, char** argv);
int RunChartCursorsTests(int argc, char** argv);
int RunExtraSensorsTests(int argc, char** argv);

// The widget and its interaction, and its painter alone, in one program.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    // Exit codes are ORed: the result is zero only when every suite returns zero, and a failing
    // suite does not stop the later ones from running.
    status |= RunStripChartTests(argc, argv);
    status |= RunChartViewTests(argc, argv);
    status |= RunChartPainterTests(argc, argv);
    status |= RunChartCursorsTests(argc, argv);
    status |= RunExtraSensorsTests(argc, argv);
    return status;
}
