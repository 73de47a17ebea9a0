#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "widgets/commondialog.h"

namespace {

const QString kLogFilter = QStringLiteral("Log Files (*.csv)|*.csv");

// What the responder was shown, and what it answers.
struct Answer {
    bool ok = true;
    QString fileName;
    int shown = 0;
    QString initDir;
    QString filter;
    QString offered;  // the file name the dialog came up with
};

void Respond(Answer& answer) {
    CommonDialog::SetResponderForTest(
        [&answer](const QString& initDir, const QString& filter, QString& fileName) {
            ++answer.shown;
            answer.initDir = initDir;
            answer.filter = filter;
            answer.offered = fileName;
            if (answer.ok) fileName = answer.fileName;
            return answer.ok;
        });
}

}  // namespace

class CommonDialogTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void responderSeesSettingsAndKeepsTheName();
    void cancel_data();
    void cancel();
    void qtFilter_data();
    void qtFilter();
    void realDialogIsANonNativeSaveDialog();
};

void CommonDialogTest::cleanup() { CommonDialog::SetResponderForTest(nullptr); }

void CommonDialogTest::responderSeesSettingsAndKeepsTheName() {
    Answer answer;
    Respond(answer);
    CommonDialog dialog;
    dialog.SetInitDir(QStringLiteral("/opt/rq561"));
    dialog.SetFilter(kLogFilter);
    dialog.SetCancelError(true);

    answer.fileName = QStringLiteral("/tmp/run1");
    QVERIFY(dialog.ShowSave());
    QCOMPARE(answer.shown, 1);
    QCOMPARE(answer.initDir, QStringLiteral("/opt/rq561"));
    QCOMPARE(answer.filter, kLogFilter);
    QCOMPARE(answer.offered, QString());
    QCOMPARE(dialog.FileName(), QStringLiteral("/tmp/run1"));  // no extension added

    // The next use offers the name chosen before.
    answer.fileName = QStringLiteral("/tmp/run2.csv");
    QVERIFY(dialog.ShowSave());
    QCOMPARE(answer.offered, QStringLiteral("/tmp/run1"));
    QCOMPARE(dialog.FileName(), QStringLiteral("/tmp/run2.csv"));
}

void CommonDialogTest::cancel_data() {
    QTest::addColumn<bool>("cancelError");
    QTest::addColumn<bool>("result");
    QTest::newRow("cancel is an error") << true << false;
    QTest::newRow("cancel is no error") << false << true;
}

void CommonDialogTest::cancel() {
    QFETCH(bool, cancelError);
    QFETCH(bool, result);
    Answer answer;
    Respond(answer);
    CommonDialog dialog;
    dialog.SetCancelError(cancelError);
    answer.fileName = QStringLiteral("/tmp/first.csv");
    QVERIFY(dialog.ShowSave());

    answer.ok = false;
    QCOMPARE(dialog.ShowSave(), result);
    QCOMPARE(answer.shown, 2);
    QCOMPARE(dialog.FileName(), QStringLiteral("/tmp/first.csv"));
}

void CommonDialogTest::qtFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("log files") << kLogFilter << "Log Files (*.csv)";
    QTest::newRow("description without patterns") << "Text|*.txt"
                                                  << "Text (*.txt)";
    QTest::newRow("several patterns") << "Logs|*.csv;*.txt"
                                      << "Logs (*.csv *.txt)";
    QTest::newRow("two entries") << "Log Files (*.csv)|*.csv|All Files (*.*)|*.*"
                                 << "Log Files (*.csv);;All Files (*.*)";
    QTest::newRow("empty") << ""
                           << "";
}

void CommonDialogTest::qtFilter() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(CommonDialog::QtFilter(filter), qt);
}

void CommonDialogTest::realDialogIsANonNativeSaveDialog() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString newFile = dir.filePath(QStringLiteral("new log"));

    CommonDialog dialog;
    dialog.SetInitDir(dir.path());
    dialog.SetFilter(kLogFilter);
    dialog.SetCancelError(true);

    // Inspect the open dialog from inside its event loop, then answer it.
    QString problem = QStringLiteral("no dialog was shown");
    bool accept = true;
    auto answer = [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown) return;
        problem.clear();
        if (!shown->testOption(QFileDialog::DontUseNativeDialog)) problem += "native; ";
        if (shown->acceptMode() != QFileDialog::AcceptSave) problem += "not a save dialog; ";
        if (!shown->defaultSuffix().isEmpty()) problem += "adds a suffix; ";
        if (QDir(shown->directory()) != QDir(dir.path())) problem += "wrong folder; ";
        if (shown->nameFilters() != QStringList{QStringLiteral("Log Files (*.csv)")}) {
            problem += "wrong filter; ";
        }
        if (accept) {
            shown->selectFile(newFile);
            static_cast<QDialog*>(shown)->accept();  // validates the name like OK
        } else {
            shown->reject();
        }
    };

    QTimer::singleShot(0, this, answer);
    QVERIFY(dialog.ShowSave());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(dialog.FileName(), newFile);
    QVERIFY(!QFile::exists(newFile));

    accept = false;
    problem = QStringLiteral("no dialog was shown");
    QTimer::singleShot(0, this, answer);
    QVERIFY(!dialog.ShowSave());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(dialog.FileName(), newFile);
}

int RunCommonDialogTests(int argc, char** argv) {
    CommonDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commondialog.moc"
