#pragma once
#include <string>
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"
#include "engine/ui/UiTypes.h"

namespace karvoth {

// A text label. With richText on, <color=...>, <b>, <i> and <size=N> tags are
// honoured; runs() gives the text split into styled runs for drawing.
class Text : public Graphic {
public:
    enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

    int fontSize = 14;  // reference units
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    float lineSpacing = 1.0f;

    const std::string& text() const { return text_; }
    void SetText(std::string t);

    // The styled runs of the current text (cached until it or the colour changes).
    const std::vector<TextRun>& runs() const;
    // The text a reader sees: tags removed when richText is on.
    std::string plainText() const;

private:
    std::string text_;
    mutable std::vector<TextRun> runs_;
    mutable std::string runsText_;
    mutable Color runsColor_;
    mutable FontStyle runsStyle_ = FontStyle::Normal;
    mutable bool runsRich_ = true;
    mutable bool runsValid_ = false;
};

}  // namespace karvoth
