#include "shell/screenshots.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

#include "cartridge/rom_image.h"
#include "core/machine_state.h"
#include "shell/display.h"

namespace shell {

std::string TakeScreenshot() {
    const QString directory = QString::fromStdString(machine::startDirectory + "/Screenshots");
    if (!QDir().mkpath(directory)) return std::string();
    const QImage picture = GamePicture();
    const QString base = QString::fromStdString(cart::gameBaseName);
    // The counter goes past 999 with more digits rather than overwrite.
    for (int counter = 0; counter < 1000000; ++counter) {
        char number[16];
        std::snprintf(number, sizeof number, "-%03d.png", counter);
        QFile file(directory + "/" + base + QString::fromLatin1(number));
        // Created here and only here: a file that exists is never opened.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists()) continue;
            return std::string();
        }
        if (!picture.save(&file, "PNG") || !file.flush()) {
            file.close();
            file.remove();
            return std::string();
        }
        file.close();
        return file.fileName().toStdString();
    }
    return std::string();
}

}  // namespace shell
