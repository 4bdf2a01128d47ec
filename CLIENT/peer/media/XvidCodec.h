#pragma once

#include "WinTypes.h"

#include <vector>

// One MPEG-4 (Simple profile) encoder or decoder of the xvidcore library, reached through a table of the
// library's three entry points. Every record handed to the library carries the version 0x10103, and the
// library runs the code paths of the processor's vector units (its own detection).
class CXvidCodec {
public:
    static constexpr int kCodecId = 2;
    static constexpr int kVersion = 0x10103;

    explicit CXvidCodec(int codecId = kCodecId);
    ~CXvidCodec();
    CXvidCodec(const CXvidCodec&) = delete;
    CXvidCodec& operator=(const CXvidCodec&) = delete;

    // Fills the entry points and initialises the library; false for a codec id other than 2.
    bool Init();
    bool OpenEncoder(int width, int height);
    // Encodes one bottom-up 24-bit BGR picture of the encoder's size. keyFlag in: force a key frame;
    // out: whether the library made one. The bytes stay valid until the next call.
    bool Encode(const BYTE* picture, const BYTE** bytes, int* length, int* keyFlag);
    bool OpenDecoder(int width, int height);
    // Decodes one frame into the decoder's 24-bit BGR picture (valid until the next call); consumed is the
    // number of bytes the library took. False when no picture came out. A stream's first frame begins with
    // its header, which the library takes in a call of its own: decoding goes on with the rest.
    bool Decode(const BYTE* bytes, int length, const BYTE** picture, int* consumed);
    // The library's colour conversion; 0 or a negative value. I420 and YV12 input come as one block of
    // planes with a luma stride of width. The library converts YV12 input only: an I420 picture has its
    // two chroma planes exchanged on the way in, so that its colours stay its own.
    int Convert(BYTE* out, int outColourSpace, int outBits, const BYTE* in, int inColourSpace, int width,
                int height, int inBits);
    // Destroys the encoder or decoder and frees its buffers.
    void Close();
    void Unload();

    int EncoderWidth() const { return m_encWidth; }
    int EncoderHeight() const { return m_encHeight; }
    int DecoderWidth() const { return m_decWidth; }
    int DecoderHeight() const { return m_decHeight; }

private:
    using EntryPoint = int (*)(void* handle, int opt, void* param1, void* param2);
    struct EntryPoints {
        EntryPoint global = nullptr;
        EntryPoint decore = nullptr;
        EntryPoint encore = nullptr;
    };

    int m_codecId;
    EntryPoints m_entry;

    int m_decWidth = 320;
    int m_decHeight = 240;
    void* m_decoder = nullptr;
    std::vector<BYTE> m_decoded;

    int m_encWidth = 320;
    int m_encHeight = 240;
    void* m_encoder = nullptr;
    std::vector<BYTE> m_bitstream;

    std::vector<BYTE> m_reordered; // an I420 picture in YV12 order, for Convert
};
