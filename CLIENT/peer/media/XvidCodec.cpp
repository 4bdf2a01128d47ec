/*
 * Encodes, decodes and colour-converts pictures through the xvidcore entry points held in m_entry.
 * Init must come first, since the open calls and Convert refuse to work with an empty table. A
 * successful open stores a library handle and sizes a buffer, and Encode or Decode then hands out
 * pointers into that buffer. Close gives up the handles but keeps the table, so a codec can be
 * opened again; after Unload it needs Init once more.
 */
#include "XvidCodec.h"

#include "VideoFormat.h"

#include <xvid.h>

#include <algorithm>

namespace {

// Bytes the encoder may write for one frame.
constexpr std::size_t kBitstreamBytes = 103424;
// Advanced diamond search for 16x16 and 8x8 blocks, half-pel refinement for both, chroma motion in P- and
// B-frames.
constexpr int kMotionFlags = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE16 |
                             XVID_ME_HALFPELREFINE8 | XVID_ME_CHROMA_PVOP | XVID_ME_CHROMA_BVOP;
// A quantiser set per frame replaces the library's rate control: the coarseness stays the same and
// the frame size varies with the picture.
constexpr int kQuantiser = 6;

} // namespace

CXvidCodec::CXvidCodec(int codecId) : m_codecId(codecId) {}

CXvidCodec::~CXvidCodec()
{
    Close();
}

bool CXvidCodec::Init()
{
    if (m_codecId != kCodecId)
        return false;
    // The table is filled before the library is initialised because the initialising call itself
    // goes through it.
    m_entry = { xvid_global, xvid_decore, xvid_encore };
    xvid_gbl_init_t init{};
    init.version = kVersion;
    // No flags: the library finds the processor's vector units itself and uses its code for them.
    init.cpu_flags = 0;
    init.debug = 0;
    return m_entry.global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0;
}

bool CXvidCodec::OpenEncoder(int width, int height)
{
    if (m_codecId != kCodecId || !m_entry.encore || width < 1 || height < 1)
        return false;
    xvid_enc_create_t create{};
    create.version = kVersion;
    create.profile = XVID_PROFILE_S_L3;
    create.width = width;
    create.height = height;
    create.num_threads = 0;
    // Without B-frames the encoder need not hold a picture back to wait for a later one, so each
    // Encode call can return its own frame.
    create.max_bframes = 0;
    create.global = 0;
    // A time base of 10 frames per second, whatever the camera's rate.
    create.fincr = 1;
    create.fbase = 10;
    // Frame 0 is a key frame and frame 10 the next at the latest, which bounds how long a receiver
    // waits after a loss.
    create.max_key_interval = 10;
    create.frame_drop_ratio = 0;
    create.bquant_ratio = 100;
    create.bquant_offset = 10;
    if (m_entry.encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0)
        return false;
    m_encoder = create.handle;
    m_encWidth = width;
    m_encHeight = height;
    m_bitstream.assign(kBitstreamBytes, 0);
    return true;
}

bool CXvidCodec::Encode(const BYTE* picture, const BYTE** bytes, int* length, int* keyFlag)
{
    if (!m_encoder || !picture)
        return false;
    xvid_enc_frame_t frame{};
    frame.version = kVersion;
    frame.vol_flags = 0;
    frame.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
    frame.motion = kMotionFlags;
    // No flip flag is set, so rows are coded in memory order: a bottom-up picture goes in bottom
    // row first, and Decode, which sets no flag either, gives it back the same way.
    frame.input.csp = XVID_CSP_BGR;
    frame.input.plane[0] = const_cast<BYTE*>(picture);
    frame.input.stride[0] = Bgr24Stride(m_encWidth);
    // A null or zero keyFlag leaves the choice of frame type to the library.
    frame.type = (keyFlag && *keyFlag) ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
    frame.quant = kQuantiser;
    frame.bitstream = m_bitstream.data();
    frame.length = -1;
    const int written = m_entry.encore(m_encoder, XVID_ENC_ENCODE, &frame, nullptr);
    // Nothing written or an error: the caller's out parameters keep their old values.
    if (written <= 0)
        return false;
    // The request is overwritten by the answer, so a caller reusing the variable must clear it, or
    // one key frame asks for the next.
    if (keyFlag)
        *keyFlag = (frame.out_flags & XVID_KEYFRAME) ? 1 : 0;
    *bytes = m_bitstream.data();
    *length = written;
    return true;
}

// A decoder made with a size keeps it: a stream header that names another size is refused by the library
// rather than followed, so no picture can outgrow the buffer.
bool CXvidCodec::OpenDecoder(int width, int height)
{
    if (m_codecId != kCodecId || !m_entry.decore || width < 1 || height < 1)
        return false;
    xvid_dec_create_t create{};
    create.version = kVersion;
    create.width = width;
    create.height = height;
    if (m_entry.decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0)
        return false;
    m_decoder = create.handle;
    m_decWidth = width;
    m_decHeight = height;
    // Rows are padded to whole 32-bit words; 176 x 144 needs 528 * 144 = 76032 bytes.
    m_decoded.assign(static_cast<std::size_t>(Bgr24Stride(width)) * height, 0);
    return true;
}

bool CXvidCodec::Decode(const BYTE* bytes, int length, const BYTE** picture, int* consumed)
{
    // Neither out parameter is written on this return.
    if (!m_decoder || !bytes || length <= 0)
        return false;
    int used = 0;
    // Each pass hands over what the previous ones left, until a picture comes out or the data
    // ends.
    while (used < length) {
        xvid_dec_frame_t frame{};
        frame.version = kVersion;
        frame.general = 0;
        frame.bitstream = const_cast<BYTE*>(bytes + used);
        frame.length = length - used;
        frame.output.csp = XVID_CSP_BGR;
        frame.output.plane[0] = m_decoded.data();
        frame.output.stride[0] = Bgr24Stride(m_decWidth);
        xvid_dec_stats_t stats{};
        stats.version = kVersion;
        const int taken = m_entry.decore(m_decoder, XVID_DEC_DECODE, &frame, &stats);
        // Zero has to end the loop as well as an error, because used would no longer advance.
        if (taken <= 0)
            break;
        used += taken;
        // The type is negative for a stream header and zero for nothing decoded, so only a real
        // picture counts as success.
        if (stats.type > 0) {
            *picture = m_decoded.data();
            *consumed = used;
            return true;
        }
    }
    *consumed = used;
    return false;
}

int CXvidCodec::Convert(BYTE* out, int outColourSpace, int outBits, const BYTE* in, int inColourSpace, int width,
                        int height, int inBits)
{
    if (!m_entry.global || outColourSpace == XVID_CSP_NULL || inColourSpace == XVID_CSP_NULL)
        return -1;
    const int inSpace = inColourSpace & ~XVID_CSP_VFLIP;
    // Taken before an I420 input is relabelled below; it selects the stride rule for the input.
    const bool planar = inSpace == XVID_CSP_I420 || inSpace == XVID_CSP_YV12;
    if (inSpace == XVID_CSP_I420) {
        // For 176 x 144 the luma plane has 25344 bytes and each chroma plane 88 * 72 = 6336, 38016
        // in all.
        const std::size_t luma = static_cast<std::size_t>(width) * height;
        const std::size_t chroma = static_cast<std::size_t>(width / 2) * (height / 2);
        m_reordered.resize(luma + 2 * chroma);
        std::copy(in, in + luma, m_reordered.begin());
        // I420 stores Y, U, V and YV12 stores Y, V, U: the last plane moves up behind the luma,
        // and the middle one goes to the end.
        std::copy(in + luma + chroma, in + luma + 2 * chroma, m_reordered.begin() + static_cast<long>(luma));
        std::copy(in + luma, in + luma + chroma, m_reordered.begin() + static_cast<long>(luma + chroma));
        in = m_reordered.data();
        inColourSpace = XVID_CSP_YV12 | (inColourSpace & XVID_CSP_VFLIP);
    }
    xvid_gbl_convert_t convert{};
    convert.version = kVersion;
    convert.input.csp = inColourSpace;
    convert.input.plane[0] = const_cast<BYTE*>(in);
    // Packed rows round up to whole 32-bit words: 5 pixels of 24 bits give (120 + 31) / 8 / 4 * 4
    // = 16 bytes.
    convert.input.stride[0] = planar ? width : (width * inBits + 31) / 8 / 4 * 4;
    convert.output.csp = outColourSpace;
    convert.output.plane[0] = out;
    convert.output.stride[0] = (width * outBits + 31) / 8 / 4 * 4;
    convert.width = width;
    convert.height = height;
    convert.interlacing = 0;
    return m_entry.global(nullptr, XVID_GBL_CONVERT, &convert, nullptr);
}

void CXvidCodec::Close()
{
    if (m_encoder && m_entry.encore)
        m_entry.encore(m_encoder, XVID_ENC_DESTROY, nullptr, nullptr);
    if (m_decoder && m_entry.decore)
        m_entry.decore(m_decoder, XVID_DEC_DESTROY, nullptr, nullptr);
    // Null handles make a second Close, such as the destructor's after Unload, do nothing. The
    // stored sizes stay as they were.
    m_encoder = nullptr;
    m_decoder = nullptr;
    m_bitstream.clear();
    m_decoded.clear();
}

void CXvidCodec::Unload()
{
    // Must precede emptying the table, since Close skips the destroy calls when their entry points
    // are null.
    Close();
    m_entry = {};
}
