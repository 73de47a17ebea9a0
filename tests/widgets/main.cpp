/*
 * Runs four widget test suites under one shared QApplication, with font substitutions installed
 * first, sums their qExec failure counts and exits 1 if any suite failed.
 */
#include <QApplication>

#include "widgets/fonts.h"

int RunComboListTests(int argc, char** argv);
int RunGSliderTests(int argc, char** argv);
int RunUpDownTests(int argc, char** argv);
int RunCommonDialogTests(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    int failed = 0;
    failed += RunComboListTests(argc, argv);
    failed += RunGSliderTests(argc, argv);
    failed += RunUpDownTests(argc, argv);
    failed += RunCommonDialogTests(argc, argv);
    return failed == 0 ? 0 : 1;
}
