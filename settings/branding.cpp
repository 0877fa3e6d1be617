/*
 * Maps an optional brand number to a full set of window captions and a start-up picture, keeping
 * no state between calls.
 */
#include "settings/branding.h"

namespace quillon::app {

Branding branding_for(std::optional<int> brand) {
    // Tests presence, not value: 0 is a brand of its own and must reach the switch.
    if (!brand) {
        return {kDesignedMainCaption,
                kDesignedProgressCaption,
                kDesignedEthernetCaption,
                kDesignedInfoCaption,
                SplashPicture::none,
                0,
                0};
    }
    switch (*brand) {
        case 0:
            return {"Tessaly LLC :- Quillon",
                    "Tessaly LLC :- File Upload Progress",
                    "Tessaly LLC :- Ethernet Connection",
                    "Tessaly LLC :- Information",
                    SplashPicture::MWIImage,
                    600,
                    400};
        case 100:
            return {"KVT :- Quillon",
                    "KVT :- File Upload Progress",
                    "KVT :- Ethernet Connection",
                    "KVT :- Information",
                    SplashPicture::KVTImage,
                    800,
                    700};
        // A number without a case, say 7, differs from no number: three captions become the bare
        // title, and only the Ethernet one stays as designed.
        default:
            return {kApplicationTitle,
                    kApplicationTitle,
                    std::nullopt,
                    kApplicationTitle,
                    SplashPicture::none,
                    0,
                    0};
    }
}

}  // namespace quillon::app
