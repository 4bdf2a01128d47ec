#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The device and video choices under HKEY_LOCAL_MACHINE "SOFTWARE\vorlan\im_call": every value a decimal
// text ("%d"), read back with atoi semantics (text that is no number reads as 0). Beside each device index
// the device's own id is kept ("...Id" values), since an index points elsewhere once devices come or go.

inline constexpr char kImCallKey[] = "SOFTWARE\\vorlan\\im_call";

inline constexpr char kAudioCaptureDevice[] = "AudioCaptureDevice";
inline constexpr char kAudioPlayerDevice[] = "AudioPlayerDevice";
inline constexpr char kVideoDevice[] = "VideoDevice";
inline constexpr char kVideoWidth[] = "VideoWidth";
inline constexpr char kVideoHeight[] = "VideoHeight";
inline constexpr char kVideoFrames[] = "VideoFrames";
inline constexpr char kVideoSpeed[] = "VideoSpeed";
inline constexpr char kVideoCodec[] = "VideoCodec";
inline constexpr char kAudioCaptureDeviceId[] = "AudioCaptureDeviceId";
inline constexpr char kAudioPlayerDeviceId[] = "AudioPlayerDeviceId";
inline constexpr char kVideoDeviceId[] = "VideoDeviceId";

// True when the key can be opened for reading.
bool ChoicesKeyExists();
// The value parsed as a decimal number; nullopt when it cannot be read.
std::optional<int> ReadChoice(const char* name);
std::optional<std::string> ReadChoiceText(const char* name);
// Creates the key when missing. A value that cannot be written is logged and false.
bool WriteChoice(const char* name, int value);
bool WriteChoiceText(const char* name, std::string_view text);

// The capture sizes of the size list, entries 0 to 7.
struct VideoSize {
    int width;
    int height;
};
inline constexpr VideoSize kVideoSizes[] = { { 176, 144 }, { 320, 240 }, { 352, 288 }, { 360, 240 },
                                             { 640, 480 }, { 720, 576 }, { 800, 600 }, { 1024, 768 } };
inline constexpr int kVideoSizeCount = 8;
// The size entry of a stored width; -1 for a width the list does not hold.
int SizeEntryOfWidth(int width);
// The size of an entry; 176 x 144 for no selection (-1) or an unknown entry.
VideoSize SizeOfEntry(int entry);

// Which of ids a stored choice names: the stored id when one of ids has it (the stored index when that
// entry has the same id), else the stored index when it lies in ids, else 0.
int ChooseStoredDevice(std::optional<int> index, const std::optional<std::string>& id,
                       const std::vector<std::string>& ids);
