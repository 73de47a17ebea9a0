// Shows the window without any board behind it and saves a picture of each tab, for a person
// to compare with the layout. Usage: form_screenshots OUTPUT_PREFIX (writes PREFIX0.png ...).

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

#include "form/frmmain.h"
#include "widgets/fonts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: form_screenshots OUTPUT_PREFIX\n");
        return 2;
    }
    InstallFontSubstitutions();
    frmMain form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    for (int tab = 0; tab < form.SSTab1->count(); ++tab) {
        form.SSTab1->setCurrentIndex(tab);
        QTest::qWait(100);
        const QString path = QString::fromLocal8Bit(argv[1]) + QString::number(tab) + ".png";
        if (!form.grab().save(path)) return 1;
    }
    return 0;
}
