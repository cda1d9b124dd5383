#include "console/widgets/draw/ProgramFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <set>
#include <string>

namespace zt {

namespace {

// Debian's fonts-wine ships its faces outside fontconfig's folders.
constexpr char kWineFacesFolder[] = "/usr/share/wine/fonts";
constexpr const char* kWineTahomaFiles[] = {"tahoma.ttf", "tahomabd.ttf"};

// The files of folder that fontconfig's configuration in force takes in: one that rejects them
// (as a test's FONTCONFIG_FILE does to stand for a machine without fonts-wine) leaves them out
// like any face it rejects. A configuration of its own, so the one Qt draws with is not touched.
std::set<std::string> FacesFontconfigTakes(const char* folder) {
    std::set<std::string> files;
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr)
        return files;
    if (FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder)))
        if (const FcFontSet* set = FcConfigGetFonts(config, FcSetApplication))
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                    files.insert(reinterpret_cast<const char*>(file));
            }
    FcConfigDestroy(config);
    return files;
}

} // namespace

// The widgets were laid out for Tahoma, so fonts-wine's copy is registered when present, taken
// in by fontconfig and no other Tahoma is installed.
void RegisterWidgetFaces() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Without a substitute Qt falls back to the desktop's default face, about 13 % wider.
        QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
        if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
            return;
        const std::set<std::string> taken = FacesFontconfigTakes(kWineFacesFolder);
        for (const char* name : kWineTahomaFiles)
            if (const std::string path = std::string(kWineFacesFolder) + "/" + name; taken.contains(path))
                QFontDatabase::addApplicationFont(QString::fromStdString(path));
    });
}

void SetProgramFont() {
    RegisterWidgetFaces();
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

} // namespace zt
