#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class AnimatedImage;

// One emoticon: a built-in face of the "face/" folder or one of the user's custom pictures. Its picture is
// loaded only while needed (to render the 20 x 20 cell preview, or in a preview window); the preview stays.
struct EmoticonRecord {
    static constexpr std::size_t kTipSize = 68;
    static constexpr std::size_t kPathSize = 264;
    static constexpr std::size_t kShortcutSize = 16;
    static constexpr int kPreviewSize = 20;

    enum Kind : std::int32_t { kBuiltin = 1, kCustom = 2 };
    enum PictureKind : std::int32_t { kNoPicture = 0, kAnimated = 1, kStill = 2 };
    enum class LoadResult { kLoaded, kMissing, kUndecodable };

    EmoticonRecord();
    ~EmoticonRecord();
    EmoticonRecord(const EmoticonRecord&) = delete;
    EmoticonRecord& operator=(const EmoticonRecord&) = delete;

    // Texts are GBK, cut to their fields without splitting a character.
    void SetTip(std::string_view text);
    void SetPath(std::string_view text);
    void SetShortcut(std::string_view text);

    // Loads the picture file: a "gif" as an animation (every frame keeps its own delay), anything else as
    // a still picture read from the file's bytes. Pictures of no size count as undecodable.
    LoadResult LoadPicture();
    void ReleasePictures();

    // The entry number in the user's file (0 when just added); the picker reuses it as the cell number.
    std::int32_t number = 0;
    std::int32_t kind = 0;
    char tip[kTipSize] = {};
    QRect cell;
    char path[kPathSize] = {};
    std::unique_ptr<AnimatedImage> animated;
    QImage still;
    QByteArray stillSource;
    std::int32_t pictureKind = kNoPicture;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // 1 once the cell preview was rendered (in a preview window: once the picture is loaded).
    std::int32_t ready = 0;
    // The picker tab that shows it: 1 the first, 2 to 5 the custom tabs, 0 none.
    std::int32_t page = 0;
    char shortcut[kShortcutSize] = {};
    QImage preview;
};

using EmoticonList = std::vector<std::unique_ptr<EmoticonRecord>>;

// Renders the record's 20 x 20 cell preview (the first frame, scaled, on white) unless it is ready, and
// releases the picture again. A missing or undecodable file leaves the record not ready: an empty cell.
void MakeFacePreview(EmoticonRecord* record);

// True when the record is one of the list's.
bool ListHolds(const EmoticonList& list, const EmoticonRecord* record);
