// The bundled icons: every symbol the views name is there, draws at any size and takes the
// colour it is given; the application and tray icons draw in their own colours.
#include "app/look/Accent.hpp"
#include "app/look/Icons.hpp"
#include "tests/app/QtTestMain.hpp"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cstdlib>

using namespace kelmora;

namespace {

// How much of an image is drawn (at least half opaque), and in which colours.
struct Coverage {
    int visible = 0;
    int total = 0;
    QSet<QRgb> colours;  // of the fully opaque pixels
    int offColour = 0;   // visible pixels not in `expected`

    Coverage(const QPixmap& pixmap, QColor expected = {}) {
        const auto image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const auto pixel = image.pixel(x, y);
                ++total;
                if (qAlpha(pixel) < 128) continue;
                ++visible;
                if (qAlpha(pixel) == 255) colours.insert(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)));
                const bool near = std::abs(qRed(pixel) - expected.red()) <= 4 &&
                                  std::abs(qGreen(pixel) - expected.green()) <= 4 &&
                                  std::abs(qBlue(pixel) - expected.blue()) <= 4;
                if (!near) ++offColour;
            }
        }
    }
};

}  // namespace

class IconsTest : public QObject {
    Q_OBJECT

private slots:
    void everySymbolIsBundledAndDrawsInTheGivenColour() {
        // The names the views use, besides the few extra ones the icon set offers.
        const QStringList named{"speaker",
                                "speaker-pair",
                                "speaker-filled",
                                "sparkle",
                                "waveform",
                                "waveform-checked",
                                "tray-panel",
                                "check-circle-filled",
                                "alert-circle-filled",
                                "play-circle",
                                "play-filled",
                                "stop-filled",
                                "power",
                                "edit",
                                "add-circle",
                                "volume",
                                "waveform-circle",
                                "waveform-circle-filled"};
        QStringList known;
        for (auto name : Icons::symbolNames())
            known.append(QString::fromUtf8(name.data(), name.size()));
        for (const auto& name : named)
            QVERIFY2(known.contains(name), qPrintable(name));

        const QColor green(0, 160, 60);
        for (const auto& name : known) {
            const auto path = Icons::resourcePath(name.toStdString());
            QSvgRenderer renderer(path);
            QVERIFY2(renderer.isValid(), qPrintable(path));
            QCOMPARE(renderer.viewBox(), QRect(0, 0, 16, 16));
            for (int size : {16, 17, 48}) {
                const Coverage coverage(Icons::bundledSymbol(name.toStdString(), green).pixmap(size), green);
                QVERIFY2(coverage.total == size * size, qPrintable(name));
                QVERIFY2(coverage.visible >= size * size / 20, qPrintable(name));
                QVERIFY2(coverage.offColour == 0, qPrintable(name));
            }
            QVERIFY(!Icons::symbol(name.toStdString()).pixmap(16).isNull());
        }
        QVERIFY(Icons::symbol("no.such.symbol").isNull());
    }

    // Painting a theme's full-colour icon in one colour would leave a blot (a speaker as a solid
    // disc): only the theme's symbolic icons are taken, else the bundled symbol.
    void onlyTheThemesSymbolicIconsAreUsed() {
        QTemporaryDir themes;
        QDir(themes.path()).mkpath("Test/16");
        QFile index(themes.path() + "/Test/index.theme");
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Test\nDirectories=16\n\n[16]\nSize=16\nType=Fixed\n");
        index.close();
        QImage colourful(16, 16, QImage::Format_ARGB32);
        colourful.fill(Qt::red);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                colourful.setPixel(x, y, qRgb(0, 0, 255));
        QVERIFY(colourful.save(themes.path() + "/Test/16/audio-speakers.png"));
        QImage symbolic(16, 16, QImage::Format_ARGB32);
        symbolic.fill(QColor(46, 52, 54));
        QVERIFY(symbolic.save(themes.path() + "/Test/16/media-playback-start-symbolic.png"));
        const auto searchPaths = QIcon::themeSearchPaths();
        const auto themeName = QIcon::themeName();
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName("Test");
        QVERIFY(QIcon::hasThemeIcon("audio-speakers"));

        const QColor green(0, 160, 60);
        QCOMPARE(Icons::symbol("speaker", green).pixmap(16).toImage(),
                 Icons::bundledSymbol("speaker", green).pixmap(16).toImage());
        const Coverage play(Icons::symbol("play-filled", green).pixmap(16), green);
        QCOMPARE(play.visible, 16 * 16);  // the theme's square, not the bundled triangle
        QCOMPARE(play.offColour, 0);

        QIcon::setThemeName(themeName);
        QIcon::setThemeSearchPaths(searchPaths);
    }

    void aDisabledSymbolIsFainter() {
        const auto icon = Icons::symbol("play-filled", accentColor());
        const auto normal = icon.pixmap(QSize(32, 32), QIcon::Normal).toImage();
        const auto disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
        QCOMPARE(qAlpha(normal.pixel(12, 16)), 255);
        QVERIFY(qAlpha(disabled.pixel(12, 16)) < 128);
    }

    void theApplicationAndTrayIconsKeepTheirOwnColours() {
        const Coverage idle(Icons::tray(false).pixmap(32));
        const Coverage active(Icons::tray(true).pixmap(32));
        const Coverage application(Icons::application().pixmap(128));
        QVERIFY(idle.visible > 0 && active.visible > idle.visible);
        QVERIFY(active.colours.contains(qRgb(255, 255, 255)));
        QVERIFY(application.colours.size() > 10);  // a gradient
        QVERIFY(application.colours.contains(qRgb(255, 255, 255)));
        QVERIFY(!Icons::tray(false).availableSizes().isEmpty());
    }
};

KELMORA_QT_TEST_MAIN(IconsTest)
#include "IconsTest.moc"
