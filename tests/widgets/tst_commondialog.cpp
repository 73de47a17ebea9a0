/*
 * Tests CommonDialog, a file chooser for saving and opening. Most tests install a responder
 * through SetResponderForTest; it records the initial folder, filter and offered name, then
 * answers OK or cancel. Cleanup removes the responder, so the tests with a real dialog get a
 * QFileDialog, which they inspect and close from a zero-delay timer running inside the dialog's
 * modal loop. Together they check how the last chosen name is offered again, how refused folders
 * are dropped, how cancel maps to the result, how the filter becomes Qt's form, and when an
 * overwrite question appears.
 */
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "widgets/commondialog.h"

namespace {

// A description and a pattern separated by a pipe, which QtFilter turns into Log Files (*.csv).
const QString kLogFilter = QStringLiteral("Log Files (*.csv)|*.csv");

// What the responder was shown, and what it answers.
struct Answer {
    // Whether the responder answers OK; on false it leaves the file name untouched.
    bool ok = true;
    QString fileName;
    int shown = 0;
    QString initDir;
    QString filter;
    QString offered;  // the file name the dialog came up with
};

// The responder captures answer by reference, so answer must outlive every ShowSave in the test;
// cleanup clears the responder after each test function.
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
    void refusedFolderIsNotOfferedAgain();
    void realDialogIsANonNativeSaveDialog();
    void realDialogNeverReadsFileContents_data();
    void realDialogNeverReadsFileContents();
    void realDialogHasIconsWithoutAnIconTheme_data();
    void realDialogHasIconsWithoutAnIconTheme();
    void overwritePromptAsksOnlyForAnExistingFile_data();
    void overwritePromptAsksOnlyForAnExistingFile();
};

// Runs after every test function, so a responder holding a dead Answer is never called by a later
// test.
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
    // The first use offers no name at all.
    QCOMPARE(answer.offered, QString());
    QCOMPARE(dialog.FileName(), QStringLiteral("/tmp/run1"));  // no extension added

    // The next use offers the name chosen before.
    answer.fileName = QStringLiteral("/tmp/run2.csv");
    QVERIFY(dialog.ShowSave());
    QCOMPARE(answer.offered, QStringLiteral("/tmp/run1"));
    QCOMPARE(dialog.FileName(), QStringLiteral("/tmp/run2.csv"));
}

void CommonDialogTest::refusedFolderIsNotOfferedAgain() {
    Answer answer;
    Respond(answer);
    CommonDialog dialog;
    dialog.SetInitDir(QStringLiteral("/opt/rq561"));
    answer.fileName = QStringLiteral("/proc/run.csv");
    QVERIFY(dialog.ShowSave());

    // Refusing the folder of the chosen file, here written with a trailing slash, strips that
    // folder from the offered name. The initial folder stays the one that was set.
    dialog.RefuseFolder(QStringLiteral("/proc/"));
    answer.ok = false;  // a cancel keeps the name as it was
    dialog.ShowSave();
    QCOMPARE(answer.initDir, QStringLiteral("/opt/rq561"));
    QCOMPARE(answer.offered, QStringLiteral("run.csv"));
    QCOMPARE(dialog.FileName(), QStringLiteral("/proc/run.csv"));

    // OK on the name as offered puts the file in the folder shown.
    answer.ok = true;
    answer.fileName = QStringLiteral("run.csv");
    QVERIFY(dialog.ShowSave());
    QCOMPARE(dialog.FileName(), QStringLiteral("/opt/rq561/run.csv"));

    // A refused initial folder gives way to the home folder; other folders are still offered.
    dialog.RefuseFolder(QStringLiteral("/opt/rq561"));
    answer.fileName = QStringLiteral("/tmp/next.csv");
    QVERIFY(dialog.ShowSave());
    QCOMPARE(answer.initDir, QDir::homePath());
    // The remembered name sits in the now refused /opt/rq561, so only its bare name is offered
    // again.
    QCOMPARE(answer.offered, QStringLiteral("run.csv"));
    QVERIFY(dialog.ShowSave());
    // /tmp is not refused, so the full path comes back.
    QCOMPARE(answer.offered, QStringLiteral("/tmp/next.csv"));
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
    // With the cancel-error flag set, a cancel makes ShowSave return false; unset, it returns
    // true. Either way the earlier name is kept.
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
    // Each description and pattern pair becomes one Qt entry. A description that already holds its
    // patterns in parentheses is kept as it is. Otherwise the patterns are added in parentheses,
    // with ; turned into a space, so Logs|*.csv;*.txt gives Logs (*.csv *.txt). Entries are joined
    // with ;;.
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
    QString offered;  // the file name field as the dialog came up
    auto answer = [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown) return;
        problem.clear();
        auto* nameField = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!nameField) problem += "no file name field; ";
        offered = nameField ? nameField->text() : QString();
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

    // A zero-delay timer fires once the modal dialog of ShowSave runs its own event loop, so
    // answer sees the open dialog.
    QTimer::singleShot(0, this, answer);
    QVERIFY(dialog.ShowSave());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(offered, QString());
    QCOMPARE(dialog.FileName(), newFile);
    // Accepting only picks a name; the dialog creates no file.
    QVERIFY(!QFile::exists(newFile));

    accept = false;
    problem = QStringLiteral("no dialog was shown");
    QTimer::singleShot(0, this, answer);
    // With the cancel-error flag set, rejecting makes ShowSave return false, and the earlier name
    // is kept.
    QVERIFY(!dialog.ShowSave());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The second dialog offers the name chosen in the first, in its folder.
    QCOMPARE(offered, QStringLiteral("new log"));
    QCOMPARE(dialog.FileName(), newFile);
}

// Files whose names say nothing about their type, with the first bytes of a PDF and of a PNG:
// a dialog that sniffs contents names them differently (and would hang on a /proc file whose
// read blocks).
void CommonDialogTest::realDialogNeverReadsFileContents_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("open") << false;
}

void CommonDialogTest::realDialogNeverReadsFileContents() {
    QFETCH(bool, save);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("first"), QByteArrayLiteral("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n")},
        {QStringLiteral("second"), QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0\0\rIHDR")},
        {QStringLiteral("third"), QByteArrayLiteral("plain words\n")}};
    // Writes the three files; only their contents differ in kind, and no name has an extension.
    for (const auto& [name, bytes] : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    CommonDialog dialog;
    dialog.SetInitDir(dir.path());
    QStringList types;
    auto answer = [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown) return;
        auto* model = shown->findChild<QFileSystemModel*>();
        if (model) {
            // The dialog fills its model in the background; wait until all three are typed.
            const bool typed = QTest::qWaitFor([&] {
                types.clear();
                for (const auto& file : files) {
                    // Column 2 of a QFileSystemModel is its Type column.
                    const QModelIndex index = model->index(dir.filePath(file.first), 2);
                    const QString type = model->data(index).toString();
                    if (!index.isValid() || type.isEmpty()) return false;
                    types << type;
                }
                return true;
            });
            // On timeout, or if no model is found, types stays empty and the size check fails.
            if (!typed) types.clear();
        }
        shown->reject();
    };
    QTimer::singleShot(0, this, answer);
    if (save) {
        dialog.ShowSave();
    } else {
        dialog.ShowOpen();
    }
    QCOMPARE(types.size(), 3);
    // All three types equal that of the plain text file, so none was told apart by its bytes.
    QCOMPARE(types[0], types[2]);
    QCOMPARE(types[1], types[2]);
}

void CommonDialogTest::realDialogHasIconsWithoutAnIconTheme_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("open") << false;
}

// No icon theme here (as on many a desktop): the dialog still gets icons, and says nothing of
// null pixmaps on the terminal.
void CommonDialogTest::realDialogHasIconsWithoutAnIconTheme() {
    QFETCH(bool, save);
    // Any warning matching null pixmap during this test function fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("null pixmap")));
    QTemporaryDir dir;
    CommonDialog dialog;
    dialog.SetInitDir(dir.path());
    bool shown = false;
    QTimer::singleShot(0, this, [&] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!open) return;
        shown = true;
        open->reject();
    });
    if (save) {
        dialog.ShowSave();
    } else {
        dialog.ShowOpen();
    }
    // Guards against the timer firing with no dialog, which would otherwise pass silently.
    QVERIFY(shown);
}

void CommonDialogTest::overwritePromptAsksOnlyForAnExistingFile_data() {
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("asked");
    QTest::newRow("prompt, existing file") << true << true << true;
    QTest::newRow("prompt, new file") << true << false << false;
    // The log's dialog: it appends, so an existing file is chosen without a word.
    QTest::newRow("no prompt, existing file") << false << true << false;
}

void CommonDialogTest::overwritePromptAsksOnlyForAnExistingFile() {
    QFETCH(bool, prompt);
    QFETCH(bool, exists);
    QFETCH(bool, asked);
    QTemporaryDir dir;
    Answer answer;
    answer.fileName = dir.filePath(QStringLiteral("chosen.csv"));
    if (exists) {
        QFile file(answer.fileName);
        // Opening for writing creates an empty file, which is enough for it to exist.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Respond(answer);
    CommonDialog dialog;
    dialog.SetCancelError(true);
    dialog.SetOverwritePrompt(prompt);
    QStringList questions;
    QTimer poll;
    // The question box appears inside ShowSave, so only a timer can answer it: every 5 ms it looks
    // for a visible modal QMessageBox, records its text and clicks Yes.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        questions << box->text();
        box->button(QMessageBox::Yes)->click();
    });
    poll.start(5);
    QVERIFY(dialog.ShowSave());
    poll.stop();
    QCOMPARE(questions.size(), asked ? 1 : 0);
    // The question names the file with the platform's separators.
    if (asked) QVERIFY(questions[0].contains(QDir::toNativeSeparators(answer.fileName)));
    // The responder ran once, so answering Yes does not bring the chooser back.
    QCOMPARE(answer.shown, 1);
    QCOMPARE(dialog.FileName(), answer.fileName);
}

// Runs the slots under QTest; main adds the result to its failure count.
int RunCommonDialogTests(int argc, char** argv) {
    CommonDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commondialog.moc"
