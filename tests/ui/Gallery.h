#pragma once
// Pictures for people to look at: with ZT_GALLERY_DIR set, the gallery tests save what they
// render there as PNG files. Nothing compares them; the tests assert on what is drawn.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace zt::test {

inline void SaveForGallery(const QImage& image, const std::string& name) {
    const char* folder = std::getenv("ZT_GALLERY_DIR");
    if (folder == nullptr || *folder == '\0')
        return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    image.save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromStdString(name) + ".png"));
}

inline void SaveForGallery(QWidget& widget, const std::string& name) {
    if (std::getenv("ZT_GALLERY_DIR") != nullptr)
        SaveForGallery(widget.grab().toImage(), name);
}

} // namespace zt::test
