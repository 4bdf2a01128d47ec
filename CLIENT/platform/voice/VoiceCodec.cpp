/*
 * Offers one Opus format at several bit rates and checks the records that callers hand back.
 */
#include "VoiceCodec.h"

#include "VoiceDevices.h"

#include <cstring>
#include <iterator>

namespace {

const int kRates[] = { 6000, 8000, 10000, 12000, 16000, 20000, 24000, 32000 };

} // namespace

int VoiceCodecCount()
{
    return static_cast<int>(std::size(kRates));
}

bool VoiceCodecAt(int index, VoiceCodecInst& codec)
{
    if (index < 0 || index >= VoiceCodecCount())
        return false;
    codec = VoiceCodecInst{ kVoicePayloadType, "opus", kVoiceSampleRate, kVoiceFrameSamples, 1, kRates[index] };
    return true;
}

bool VoiceCodecUsable(const VoiceCodecInst& codec)
{
    // The compare is bounded by the array, so an unterminated name is not overrun. Rates between
    // or above the listed ones also pass, such as 48000.
    return strncmp(codec.plname, "opus", sizeof(codec.plname)) == 0 && codec.pltype == kVoicePayloadType &&
           codec.plfreq == kVoiceSampleRate && codec.pacsize == kVoiceFrameSamples && codec.channels == 1 &&
           codec.rate >= 6000 && codec.rate <= 64000;
}
