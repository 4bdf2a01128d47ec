#pragma once

// One entry of the voice kit's codec list, as the kit hands it out and takes it back for a channel.
struct VoiceCodecInst {
    int pltype;       // RTP payload type
    char plname[32];  // codec name
    int plfreq;       // sampling rate in Hz
    int pacsize;      // samples per packet
    int channels;
    int rate;         // bits per second
};

// The kit encodes and decodes Opus only; the list offers it at rising bit rates.
constexpr int kVoicePayloadType = 120;

int VoiceCodecCount();
// False for an index outside the list.
bool VoiceCodecAt(int index, VoiceCodecInst& codec);
// True for a record the kit can send with (Opus at the kit's rate, frame size and channel count, 6 to 64 kbit/s).
bool VoiceCodecUsable(const VoiceCodecInst& codec);
