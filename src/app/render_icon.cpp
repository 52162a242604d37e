// Build step: writes the dove icon as PNG files for the desktop menu, from
// the same painting the running program uses.
#include "ui/artwork.hpp"

#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_icon OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder) || !kongju::DoveIcon(size).save(out.filePath(folder + QStringLiteral("/kongju.png")))) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(out.filePath(folder)));
            return 1;
        }
    }
    return 0;
}
