#include "app/state/FormatChoices.hpp"

#include "app/state/EngineText.hpp"

#include <algorithm>
#include <iterator>

namespace kelmora {

std::vector<FormatChoice> FormatChoices::all() {
    auto choice = [](AudioFormat format, const char* hint, const char* explanation) {
        return FormatChoice{format, EngineText::formatLabel(format), QString(hint), QString(explanation)};
    };
    return {
        choice(AudioFormat::wav, "PCM · 16 Bit · geringe Verzögerung", "Unkomprimierter Ton mit geringer Verzögerung."),
        choice(AudioFormat::flac, "Verlustfrei · 24 Bit · experimentell",
               "Experimenteller 24-Bit-Modus. Benötigt libFLAC."),
        choice(AudioFormat::mp3, "160 kbit/s · kompatibler Radiomodus", "Kompatibler Radiomodus. Benötigt FFmpeg."),
    };
}

FormatChoice FormatChoices::of(AudioFormat format) {
    return all().at(static_cast<std::size_t>(indexOf(format)));
}

int FormatChoices::indexOf(AudioFormat format) {
    const auto choices = all();
    const auto found =
        std::find_if(choices.begin(), choices.end(), [&](const FormatChoice& each) { return each.format == format; });
    return found == choices.end() ? 0 : static_cast<int>(std::distance(choices.begin(), found));
}

QStringList FormatChoices::labels() {
    QStringList labels;
    for (const auto& each : all())
        labels.append(each.label);
    return labels;
}

}  // namespace kelmora
