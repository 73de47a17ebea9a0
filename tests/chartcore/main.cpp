#include <QCoreApplication>

int RunChartStoreTests(int argc, char** argv);
int RunChartAxisTests(int argc, char** argv);

// The chart's store and axis arithmetic need no window system.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    status |= RunChartStoreTests(argc, argv);
    status |= RunChartAxisTests(argc, argv);
    return status;
}
