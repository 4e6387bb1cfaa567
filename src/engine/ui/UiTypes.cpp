/*
 * Splits an anchor into a fraction across and a fraction up, so LowerCenter gives 0.5 and 0.
 */
#include "engine/ui/UiTypes.h"

namespace karvoth {

float HorizontalFraction(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::MiddleLeft:
        case TextAnchor::LowerLeft:
            return 0.0f;
        case TextAnchor::UpperCenter:
        case TextAnchor::MiddleCenter:
        case TextAnchor::LowerCenter:
            return 0.5f;
        // Takes the three right-hand anchors.
        default:
            return 1.0f;
    }
}

float VerticalFraction(TextAnchor a) {
    switch (a) {
        case TextAnchor::LowerLeft:
        case TextAnchor::LowerCenter:
        case TextAnchor::LowerRight:
            return 0.0f;
        case TextAnchor::MiddleLeft:
        case TextAnchor::MiddleCenter:
        case TextAnchor::MiddleRight:
            return 0.5f;
        // The upper anchors give 1, not 0, because y points up in this interface.
        default:
            return 1.0f;
    }
}

}  // namespace karvoth
