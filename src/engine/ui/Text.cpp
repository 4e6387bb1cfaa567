/*
 * Holds a label's string and derives its styled runs on demand. Setters and public fields need not
 * report changes, as runs() compares its inputs with those of the last build.
 */
#include "engine/ui/Text.h"

namespace karvoth {

void Text::SetText(std::string t) {
    text_ = std::move(t);
}

// A rebuild refills the same vector, so references to single runs do not outlive a change.
const std::vector<TextRun>& Text::runs() const {
    if (!runsValid_ || runsText_ != text_ || runsColor_ != color || runsStyle_ != fontStyle ||
        runsRich_ != richText) {
        bool bold = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldAndItalic;
        bool italic = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldAndItalic;
        if (richText) {
            runs_ = ParseRichText(text_, color, bold);
        } else {
            runs_.clear();
            if (!text_.empty()) runs_.push_back(TextRun{text_, color, bold, false, 0});
        }
        // Applied afterwards because ParseRichText takes a base bold but no base italic.
        if (italic)
            for (auto& r : runs_) r.italic = true;
        runsText_ = text_;
        runsColor_ = color;
        runsStyle_ = fontStyle;
        runsRich_ = richText;
        runsValid_ = true;
    }
    return runs_;
}

std::string Text::plainText() const {
    return richText ? StripRichText(text_) : text_;
}

}  // namespace karvoth
