// zt_e2e_grab: saves the X screen as a PNG and prints the colour of the pixels asked for.
//   zt_e2e_grab <out.png> [x,y ...]   prints "x,y r g b" per pixel
// An output name ending in ".ppm" gets a binary PPM instead (plain to read without libraries).
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zt_e2e_grab <out.png> [x,y ...]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    const QImage image = screen->grabWindow(0).toImage();
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (image.isNull() || !image.save(out, out.endsWith(".ppm") ? "PPM" : "PNG")) {
        std::fprintf(stderr, "cannot grab or save the screen\n");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        int x = 0, y = 0;
        if (std::sscanf(argv[i], "%d,%d", &x, &y) != 2 || !image.valid(x, y)) {
            std::fprintf(stderr, "bad pixel %s\n", argv[i]);
            return 2;
        }
        const QRgb c = image.pixel(x, y);
        std::printf("%d,%d %d %d %d\n", x, y, qRed(c), qGreen(c), qBlue(c));
    }
    return 0;
}
