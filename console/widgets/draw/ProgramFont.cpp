#include "console/widgets/draw/ProgramFont.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

#include <mutex>

namespace zt {

// Debian's fonts-wine ships a Tahoma face outside fontconfig's folders; the widgets were laid
// out for Tahoma, so it is registered when present and no other Tahoma is installed.
void RegisterWidgetFaces() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Without a substitute Qt falls back to the desktop's default face, about 13 % wider.
        QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
        if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
            return;
        for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            if (QFile::exists(QString::fromLatin1(path)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    });
}

void SetProgramFont() {
    RegisterWidgetFaces();
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

} // namespace zt
