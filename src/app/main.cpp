/*
 * Starts the program: the application object with its names and icon, then the window, its event
 * table, its load step, and the event loop.
 */
#include <QIcon>

#include "app/application.h"
#include "app/eventtable.h"
#include "form/frmmain.h"

int main(int argc, char* argv[]) {
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RQ561"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.1"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/rq561/icon.png")));

    frmMain form;
    ConnectEventTable(form);
    Form_Load();
    form.show();
    return QApplication::exec();
}
