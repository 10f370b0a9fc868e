/*
 * Chooses the frame's height-to-width ratio by document type: a card frame 320 wide is 0.625 * 320
 * = 200 high.
 */
#include "Core/LMDocConfig.h"

namespace kavori {

double LMDocConfig::getAspectRatio() const {
    switch (documentType) {
    case KavoriParams::DocumentType::card: return 0.625;
    case KavoriParams::DocumentType::a4: return 1.4;
    case KavoriParams::DocumentType::passport: return 0.68;
    case KavoriParams::DocumentType::other: return aspectRatio;
    }
    return aspectRatio;
}

}  // namespace kavori
