#pragma once

#include <optional>
#include <string>

namespace quillon::app {

// The start-up pictures, stacked in this order; the last lies on top.
enum class SplashPicture { none, MWIImage, KVTImage };

// What one build of the tool looks like for one brand: the captions of the four windows that
// carry one and the start-up picture with the size of its window.
struct Branding {
    std::string main_caption;
    std::string progress_caption;
    // Nothing: the Ethernet window keeps the caption it was designed with.
    std::optional<std::string> ethernet_caption;
    std::string info_caption;
    SplashPicture picture = SplashPicture::none;
    int splash_width = 0;
    int splash_height = 0;
};

inline constexpr const char* kApplicationTitle = "Quillon";
inline constexpr const char* kDesignedMainCaption = "Marrowind Inc. :- Quillon";
inline constexpr const char* kDesignedEthernetCaption = "Marrowind Inc. :- Quillon - Ethernet";
inline constexpr const char* kDesignedProgressCaption = "Marrowind Inc. :- File Upload Progress";
inline constexpr const char* kDesignedInfoCaption = "Information";

// `brand` is setting 23; nothing when the settings file does not give one, in which case the
// designed captions stay and no picture shows.
Branding branding_for(std::optional<int> brand);

}  // namespace quillon::app
