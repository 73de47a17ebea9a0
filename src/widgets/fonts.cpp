#include "widgets/fonts.h"

#include <QFont>

void InstallFontSubstitutions() {
    // insertSubstitution ignores a pair it already knows.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}
