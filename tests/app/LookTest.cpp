// The look in light and in dark: text links look like links, a picker held while a stream runs
// stays readable, and a changing number keeps its width.
#include "app/look/FlatButton.hpp"
#include "app/look/SegmentedPicker.hpp"
#include "app/look/TabularLabel.hpp"
#include "tests/app/Palettes.hpp"
#include "tests/app/QtTestMain.hpp"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>

using namespace kelmora;
using namespace kelmora::testing;

namespace {

// The relative luminance of WCAG: each sRGB channel is made linear, then weighted by how bright
// the eye sees it. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(QColor colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(QColor first, QColor second) {
    const double one = luminance(first);
    const double other = luminance(second);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// The colour most of `area` has, and the one that stands out most from it: the text's.
struct Ink {
    QColor background;
    QColor text;
};

// Needs an area that is not empty and lies within the image: the most frequent colour is taken
// from the counts without asking whether there are any.
Ink inkOf(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // The text starts out as the background, at contrast 1, so an area of a single colour reports
    // that colour for both.
    Ink ink{QColor(most->first), QColor(most->first)};
    // Smoothed letter edges are mixtures of text and background; the colour farthest from the
    // background is therefore the one of fully covered letter pixels.
    for (const auto& [pixel, count] : counts)
        if (contrast(QColor(pixel), ink.background) > contrast(ink.text, ink.background)) ink.text = QColor(pixel);
    return ink;
}

}  // namespace

class LookTest : public QObject {
    Q_OBJECT

private slots:
    // The palette is shared by the whole process; without this a dark row would colour whatever
    // runs after it.
    void cleanup() { QApplication::setPalette(lightPalette()); }

    // Qt Test does not run a slot ending in _data as a test of its own, so this one only serves
    // the two data functions that call it.
    void schemes_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void aLinkIsDrawnInTheLinkColourAndUnderlined_data() { schemes_data(); }
    void aLinkIsDrawnInTheLinkColourAndUnderlined() {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        FlatButton link("Sonos-IP-Adresse finden", FlatButton::Kind::link);
        FlatButton plain("Sonos-IP-Adresse finden");
        // Neither button is ever shown; grab() draws them anyway, at the size set here.
        link.resize(link.sizeHint());
        plain.resize(plain.sizeHint());
        QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
        const QImage shown = link.grab().toImage();
        const Ink ink = inkOf(shown, shown.rect());
        const QColor expected = link.palette().color(QPalette::Link);
        // Nearly equal brightness is enough, since smoothing may keep even the strongest pixel
        // from reaching the exact link colour.
        QVERIFY2(contrast(ink.text, expected) < 1.1, qPrintable(ink.text.name()));

        // The underline: a row under the letters that the same text without it leaves empty.
        const QImage unlined = plain.grab().toImage();
        int underlined = 0;
        // Only the lower half is searched, where an underline belongs. Both images are read at the
        // same coordinates, which relies on the two buttons laying out the same text alike.
        for (int y = shown.height() / 2; y < shown.height(); ++y) {
            int inked = 0;
            int plainInked = 0;
            for (int x = 0; x < shown.width(); ++x) {
                inked += contrast(QColor(shown.pixel(x, y)), ink.background) > 2 ? 1 : 0;
                plainInked += contrast(QColor(unlined.pixel(x, y)), ink.background) > 2 ? 1 : 0;
            }
            // For a link 200 pixels wide, a row counts when more than 150 of its pixels are inked
            // and fewer than 50 in the plain button. Letters alone would ink both.
            if (inked > shown.width() * 3 / 4 && plainInked < shown.width() / 4) ++underlined;
        }
        QVERIFY(underlined >= 1);
    }

    void aHeldPickerStaysReadable_data() { schemes_data(); }
    void aHeldPickerStaysReadable() {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        QWidget window;
        SegmentedPicker picker("Streamformat", &window);
        picker.setSegments({"WAV direkt", "FLAC 24 Bit", "MP3-Radio"});
        picker.setCurrentIndex(0);
        picker.setGeometry(0, 0, 360, picker.sizeHint().height());
        window.resize(360, picker.height());
        picker.setEnabled(false);
        window.show();
        const QImage shown = window.grab().toImage();
        for (int segment = 0; segment < 3; ++segment) {
            // A segment's geometry is relative to the picker, which sits at the window's origin,
            // so it fits the window's image as it is. The inset of 3 pixels keeps the segment's
            // edges out of the colours.
            const Ink ink = inkOf(shown, picker.segment(segment).geometry().adjusted(3, 3, -3, -3));
            // 4.5:1 is the WCAG minimum for text of normal size; it is asked for here even though
            // the picker is disabled.
            QVERIFY2(contrast(ink.text, ink.background) >= 4.5,
                     qPrintable(QString("%1: %2 on %3").arg(segment).arg(ink.text.name(), ink.background.name())));
        }
    }

    // Every digit of a changing number takes one width: the text does not wobble with the value.
    void aTabularNumberKeepsItsWidth() {
        TabularLabel shown;
        shown.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        int width = -1;
        for (const char* value : {"11 %", "47 %", "88 %", "10 %"}) {
            shown.setText(value);
            // The first value sets the width and the others must match it. In a proportional font
            // "11 %" would usually come out narrower than "88 %".
            if (width < 0) width = shown.sizeHint().width();
            QCOMPARE(shown.sizeHint().width(), width);
        }
        const auto metrics = shown.fontMetrics();
        int widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit)
            widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
        shown.setText("100 %");
        // Only the digits take the widest digit's width; the space and the percent sign keep their
        // own. With a widest digit of 8 pixels, "100 %" needs 24 plus " %" and the margins.
        QCOMPARE(shown.sizeHint().width(), 3 * widest + metrics.horizontalAdvance(" %") +
                                               shown.contentsMargins().left() + shown.contentsMargins().right());
    }
};

KELMORA_QT_TEST_MAIN(LookTest)
#include "LookTest.moc"
