#include <QApplication>

int RunChartStoreTests(int argc, char** argv);
int RunChartAxisTests(int argc, char** argv);
int RunStripChartTests(int argc, char** argv);
int RunChartViewTests(int argc, char** argv);

// The store, the axis helpers, the widget and its interaction, in one program.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    status |= RunChartStoreTests(argc, argv);
    status |= RunChartAxisTests(argc, argv);
    status |= RunStripChartTests(argc, argv);
    status |= RunChartViewTests(argc, argv);
    return status;
}
