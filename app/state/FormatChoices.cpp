/*
 * Builds the table of stream formats afresh on each call, so its texts are translated when they
 * are asked for. The lookups by format and by position and the list of labels derive from that one
 * table, which keeps their order in step.
 */
#include "app/state/FormatChoices.hpp"

#include "app/state/EngineText.hpp"

#include <algorithm>
#include <iterator>

namespace kelmora {

std::vector<FormatChoice> FormatChoices::all() {
    auto choice = [](AudioFormat format, const QString& hint, const QString& explanation) {
        return FormatChoice{format, EngineText::formatLabel(format), hint, explanation};
    };
    return {
        choice(AudioFormat::wav, tr("PCM · 16 bit · low latency"), tr("Uncompressed sound with low latency.")),
        choice(AudioFormat::flac, tr("Lossless · 24 bit · experimental"),
               tr("Experimental 24-bit mode. Needs libFLAC.")),
        choice(AudioFormat::mp3, tr("160 kbit/s · compatible radio mode"), tr("Compatible radio mode. Needs FFmpeg.")),
    };
}

FormatChoice FormatChoices::of(AudioFormat format) {
    return all().at(static_cast<std::size_t>(indexOf(format)));
}

int FormatChoices::indexOf(AudioFormat format) {
    const auto choices = all();
    const auto found =
        std::find_if(choices.begin(), choices.end(), [&](const FormatChoice& each) { return each.format == format; });
    // For mp3, the third entry, the distance is 2. A format missing from the table gives 0, the
    // wav entry, so that of() still has a valid index to read.
    return found == choices.end() ? 0 : static_cast<int>(std::distance(choices.begin(), found));
}

QStringList FormatChoices::labels() {
    QStringList labels;
    for (const auto& each : all())
        labels.append(each.label);
    return labels;
}

}  // namespace kelmora
