// The bundled icons: every symbol the views name is there, draws at any size and takes the
// colour it is given; the application icon draws in its own colours, the tray glyph in grey
// tones that stand out on any panel.
#include "app/look/Accent.hpp"
#include "app/look/Icons.hpp"
#include "tests/app/QtTestMain.hpp"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStyle>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace kelmora;

namespace {

// How much of an image is drawn (at least half opaque), and in which colours.
struct Coverage {
    // Pixels with an alpha of 128 or more; fainter ones, such as the outer edge of an antialiased
    // shape, count only towards `total`.
    int visible = 0;
    int total = 0;
    QSet<QRgb> colours;  // of the fully opaque pixels
    int offColour = 0;   // visible pixels not in `expected`

    // Without `expected` the colour is invalid and its channels read as 0, so `offColour` then
    // compares with black and means nothing. Callers that leave it out use only the other fields.
    Coverage(const QPixmap& pixmap, QColor expected = {}) {
        const auto image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const auto pixel = image.pixel(x, y);
                ++total;
                if (qAlpha(pixel) < 128) continue;
                ++visible;
                if (qAlpha(pixel) == 255) colours.insert(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)));
                // Four steps of tolerance per channel absorb rounding in blended edge pixels: for
                // a green of 160, 156 to 164 pass.
                const bool near = std::abs(qRed(pixel) - expected.red()) <= 4 &&
                                  std::abs(qGreen(pixel) - expected.green()) <= 4 &&
                                  std::abs(qBlue(pixel) - expected.blue()) <= 4;
                if (!near) ++offColour;
            }
        }
    }
};

double luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& first, const QColor& second) {
    const double one = luminance(first);
    const double other = luminance(second);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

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

    void theApplicationIconKeepsItsOwnColours() {
        const Coverage application(Icons::application().pixmap(128));
        QVERIFY(application.colours.size() > 10);  // a gradient
        QVERIFY(application.colours.contains(qRgb(255, 255, 255)));
    }

    // The tray glyph is one grey tone with a rim of the other, so on a dark and on a light panel
    // a good part of it stands out at 4.5:1 at least; while streaming it is filled.
    void theTrayGlyphStandsOutOnDarkAndLightPanels_data() {
        QTest::addColumn<bool>("darkDesktop");
        QTest::newRow("light desktop") << false;
        QTest::newRow("dark desktop") << true;
    }
    void theTrayGlyphStandsOutOnDarkAndLightPanels() {
        QFETCH(bool, darkDesktop);
        const auto scheme = QApplication::palette();
        QApplication::setPalette(darkDesktop ? QPalette(QColor(0x3a, 0x3a, 0x3c), QColor(0x2a, 0x2a, 0x2c))
                                             : QApplication::style()->standardPalette());
        for (const bool active : {false, true}) {
            const auto glyph = Icons::tray(active).pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
            for (const QColor panel : {QColor(0x1e, 0x1e, 0x1e), QColor(0x3c, 0x3c, 0x3c), QColor(0xf0, 0xf0, 0xf0),
                                       QColor(0xff, 0xff, 0xff)}) {
                int standing = 0;
                for (int y = 0; y < glyph.height(); ++y) {
                    for (int x = 0; x < glyph.width(); ++x) {
                        const QColor pixel = glyph.pixelColor(x, y);
                        if (pixel.alpha() > 0) QVERIFY(pixel.red() == pixel.green() && pixel.green() == pixel.blue());
                        const float a = pixel.alphaF();
                        const QColor shown = QColor::fromRgbF(pixel.redF() * a + panel.redF() * (1 - a),
                                                              pixel.greenF() * a + panel.greenF() * (1 - a),
                                                              pixel.blueF() * a + panel.blueF() * (1 - a));
                        standing += contrast(shown, panel) >= 4.5 ? 1 : 0;
                    }
                }
                QVERIFY2(standing >= glyph.width() * glyph.height() / 8, qPrintable(panel.name()));
            }
        }
        // Filled while streaming: much more of it in the glyph's own tone.
        const QColor tone = QApplication::palette().color(QPalette::WindowText);
        const Coverage idle(Icons::tray(false).pixmap(22), tone);
        const Coverage streaming(Icons::tray(true).pixmap(22), tone);
        QVERIFY(streaming.visible - streaming.offColour > (idle.visible - idle.offColour) * 3 / 2);
        QApplication::setPalette(scheme);
    }
};

KELMORA_QT_TEST_MAIN(IconsTest)
#include "IconsTest.moc"
