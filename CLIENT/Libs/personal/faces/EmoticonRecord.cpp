/*
 * Holds one emoticon's texts and pictures and makes its small preview. LoadPicture fills either
 * the animated or the still picture; MakeFacePreview draws it once into a square image and drops
 * the large one again. After that, the preview and the ready mark are what remain for drawing,
 * along with the picture's width and height.
 */
#include "EmoticonRecord.h"

#include "AnimatedImage.h"
#include "GbkText.h"
#include "ParaFiles.h"

#include <QDebug>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <string>

EmoticonRecord::EmoticonRecord() = default;
EmoticonRecord::~EmoticonRecord() = default;

void EmoticonRecord::SetTip(std::string_view text)
{
    GbkSafeCopy(tip, sizeof tip, text);
}

void EmoticonRecord::SetPath(std::string_view text)
{
    GbkSafeCopy(path, sizeof path, text);
}

void EmoticonRecord::SetShortcut(std::string_view text)
{
    GbkSafeCopy(shortcut, sizeof shortcut, text);
}

EmoticonRecord::LoadResult EmoticonRecord::LoadPicture()
{
    // Dropping the old pictures first means that a failed load leaves none behind and pictureKind
    // at kNoPicture.
    ReleasePictures();
    if (!FileExists(path))
        return LoadResult::kMissing;
    const QString file = FileSystemPath(path);
    std::string extension;
    GetFileExtensionLower(path, &extension);
    // The extension alone decides the path: a GIF with another extension is loaded as a still
    // picture.
    if (extension == "gif") {
        auto image = std::make_unique<AnimatedImage>(file);
        if (!image->IsLoaded() || image->Width() <= 0 || image->Height() <= 0)
            return LoadResult::kUndecodable;
        image->SetLengthenLastFrame(false);
        width = image->Width();
        height = image->Height();
        animated = std::move(image);
        pictureKind = kAnimated;
        return LoadResult::kLoaded;
    }
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return LoadResult::kMissing;
    stillSource = source.readAll();
    still = QImage::fromData(stillSource);
    if (still.isNull() || still.width() <= 0 || still.height() <= 0) {
        ReleasePictures();
        return LoadResult::kUndecodable;
    }
    width = still.width();
    height = still.height();
    pictureKind = kStill;
    return LoadResult::kLoaded;
}

void EmoticonRecord::ReleasePictures()
{
    animated.reset();
    still = QImage();
    stillSource.clear();
    pictureKind = kNoPicture;
}

void MakeFacePreview(EmoticonRecord* record)
{
    // Only a success sets ready, so a record whose picture failed is tried again at the next call.
    if (!record || record->ready)
        return;
    const EmoticonRecord::LoadResult loaded = record->LoadPicture();
    if (loaded != EmoticonRecord::LoadResult::kLoaded) {
        // Built-in numbers without a picture are expected; a custom entry without one is worth a word.
        if (loaded == EmoticonRecord::LoadResult::kUndecodable || record->kind == EmoticonRecord::kCustom)
            qWarning() << "emoticon picture not shown:" << FileSystemPath(record->path)
                       << (loaded == EmoticonRecord::LoadResult::kMissing ? "is missing" : "does not decode");
        return;
    }
    constexpr int kSize = EmoticonRecord::kPreviewSize;
    QImage surface(kSize, kSize, QImage::Format_RGB32);
    // The surface has no alpha channel; transparent parts of the picture show this white.
    surface.fill(Qt::white);
    {
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (record->animated) {
            record->animated->SetDrawSize(QSize(kSize, kSize), true);
            record->animated->DrawFrame(painter, QPoint(0, 0));
        } else {
            // Stretched to the square without keeping proportions: a picture of 200 x 100 loses
            // half its relative width.
            painter.drawImage(QRect(0, 0, kSize, kSize), record->still);
        }
    }
    record->preview = surface;
    record->ready = 1;
    record->ReleasePictures();
}

bool ListHolds(const EmoticonList& list, const EmoticonRecord* record)
{
    // Compares addresses and never reads the record, so it can be asked about a pointer whose
    // record may be gone.
    return record && std::any_of(list.begin(), list.end(), [record](const auto& held) { return held.get() == record; });
}
