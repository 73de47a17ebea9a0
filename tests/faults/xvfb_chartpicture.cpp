// The real program on an X server of the test's own: the user opens the chart's context menu on
// the Graph tab, picks "Save picture..." and names a file in the dialog. The picture must have
// the chart's size and show the chart (frame, text and the red temperature trace), not a blank.
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "chart/stripchart.h"
#include "childprocess.h"
#include "form/frmmain.h"
#include "xsession.h"

namespace {

const QString kMainWindow = QStringLiteral("^RQ561 Evaluatiton Software$");

}  // namespace

class XvfbChartPicture : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QProcess program_;

private slots:
    void cleanup() { EndProcess(program_); }

    void savesThePictureFromTheContextMenu() {
        QVERIFY(dir_.isValid());
        program_.setProcessEnvironment(
            ProgramEnvironment("temp=25", dir_.filePath(QStringLiteral("trace.txt"))));
        program_.start(QStringLiteral(RQ561_PROGRAM), {});
        QVERIFY2(program_.waitForStarted(10000), qPrintable(program_.errorString()));
        const QString window = WaitForWindow(kMainWindow, 30000);
        QVERIFY2(!window.isEmpty(), "the window never showed");

        // Where the Graph tab and the chart sit, from the same window laid out here.
        QPoint graphTab;
        QPoint chartCentre;
        QSize chartSize;
        {
            frmMain probe;
            probe.SSTab1->setCurrentIndex(1);
            probe.show();
            QVERIFY(QTest::qWaitForWindowExposed(&probe));
            QTabBar* bar = probe.SSTab1->tabBar();
            graphTab = bar->mapTo(&probe, bar->tabRect(1).center());
            chartCentre = probe.Strip2->mapTo(&probe, probe.Strip2->PlotRect().center());
            chartSize = probe.Strip2->size();
        }
        ClickAt(window, graphTab);
        QThread::msleep(2000);  // a couple of seconds of readings on the chart

        // The menu by the keyboard: Down reaches "Fit to data", "Full scale", then skips the
        // disabled "Follow live" and the separator to "Save picture...".
        ClickAt(window, chartCentre, 3);
        for (int i = 0; i < 3; ++i) Xdo({QStringLiteral("key"), QStringLiteral("Down")});
        Xdo({QStringLiteral("key"), QStringLiteral("Return")});
        const QString path = dir_.filePath(QStringLiteral("chart.png"));
        const QString answered = AnswerSaveDialog(path);
        QVERIFY2(answered.isEmpty(), qPrintable(answered));

        QImage picture;
        QTRY_VERIFY_WITH_TIMEOUT(picture.load(path), 5000);
        QCOMPARE(picture.size(), chartSize);
        picture = picture.convertToFormat(QImage::Format_RGB32);
        QSet<QRgb> colours;
        int red = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                colours.insert(picture.pixel(x, y));
                red += picture.pixel(x, y) == qRgb(255, 0, 0);
            }
        }
        QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
        QVERIFY2(red > 20, qPrintable(QString::number(red)));  // the trace and its legend

        QVERIFY(RequestClose(window));
        QVERIFY(program_.waitForFinished(10000));
    }
};

int main(int argc, char* argv[]) { return XvfbTestMain<XvfbChartPicture>(argc, argv); }

#include "xvfb_chartpicture.moc"
