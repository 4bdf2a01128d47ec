#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

class QImage;
class QWidget;

// Picture file helpers of the chat views. Paths are GBK texts; failures are logged, never shown.

constexpr int kJpegQuality = 90;

// Index of the image writer for a MIME type, with its format name in format; -1 when there is none.
int GetEncoderClsid(const QByteArray& mimeType, QByteArray* format);

// Saves source as JPEG with the writer's default quality.
bool ConvertPictureToJpeg(std::string_view source, std::string_view target);

enum PictureFormat { kPictureBmp = 1, kPictureJpeg = 2, kPictureCopy = 3 };
// 1 saves as BMP, 2 as JPEG (quality 90), 3 copies the file unchanged (an existing target is replaced).
bool ConvertPictureFile(std::string_view source, int format, std::string_view target);

bool SaveBitmapAsBmp(const QImage& bitmap, std::string_view target);
// JPEG with the quality 90.
bool SaveBitmapAsJpeg(const QImage& bitmap, std::string_view target);

// 1 and the text after the last '.' of the path; 0 when the path has no '.'.
int GetPictureExtension(std::string_view path, std::string* extension);
// 1 for the extensions bmp, gif, jpg and jpeg in any case.
int IsPictureFile(std::string_view path);

// Writes a fresh GUID as "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (lower case); needs 39 bytes.
// 1 on success; 0 and an empty buffer otherwise.
int MakeGuidFileName(char* out, std::size_t outSize);

// The save-as dialog for a picture in chat text: 1 and the chosen path when confirmed, 0 when cancelled.
// The picture is converted by the chosen extension: jpg to JPEG, bmp to BMP, gif copied, others not written.
int SavePictureAsDialog(QWidget* parent, std::string_view source, std::string* chosen, std::string_view suggestedName);

int AcceptPicturePath(std::string_view path);

// A file the user chose, to open or to save into, as the records keep it (GBK). False, after a message box
// over parent that says so, when GBK cannot carry its path (an emoji in a name, say).
enum class ChosenFile { kToOpen, kToSave };
bool GbkPathOfChoice(QWidget* parent, const QString& local, ChosenFile use, std::string* gbk);
