#pragma once

namespace quillon::presenters {

// The progress window's fixed texts, shared by every front end that draws it. Its caption is
// the brand's (app::Branding::progress_caption).
inline constexpr const char* kProgressTitle = "TRANSFER STATUS ";
inline constexpr const char* kFileNameCaption = "File Name : ";
inline constexpr const char* kFileSizeCaption = "File Size";
inline constexpr const char* kChecksumCaption = "Checksum :";
inline constexpr const char* kLoadAddressCaption = "Load Address :";
inline constexpr const char* kDateModifiedCaption = "Date Modified:";
inline constexpr const char* kCancelCaption = "Cancel";

}  // namespace quillon::presenters
