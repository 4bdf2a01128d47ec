// The video engine's local frame path (picture handed over, encoded, framed, passed to the sink) over
// 300 test-pattern frames of 320 x 240, next to the codec library encoding the same frames with the same
// parameters, both with the library's own detection of the processor's vector units. Goal: the engine
// takes at most a tenth more processor time than the library alone.

#include "BenchRow.h"
#include "CameraBackend.h"
#include "TestPatternCamera.h"
#include "ThreadCpuTime.h"
#include "VideoEngine.h"
#include "VideoFormat.h"
#include "VideoGrabberCallback.h"

#include <benchmark/benchmark.h>
#include <xvid.h>

#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 300;

using Bytes = std::vector<BYTE>;

const std::vector<Bytes>& Frames()
{
    static const std::vector<Bytes> frames = [] {
        std::vector<Bytes> all;
        for (int i = 0; i < kFrames; ++i)
            all.push_back(DrawTestPattern(i, kWidth, kHeight, VIDEO_FORMAT_RGB24));
        return all;
    }();
    return frames;
}

// A camera that hands over the prepared frames, one per Step, on the calling thread.
class CReplayCameras final : public IVideoCameraBackend {
public:
    std::vector<std::string> DeviceNames() override { return { "replay" }; }

    std::unique_ptr<IVideoCameraStream> Open(int, int width, int height, int, CVideoGrabberCallback& grabber) override
    {
        m_grabber = &grabber;
        return std::make_unique<CStream>(width, height);
    }

    void Step(int frame)
    {
        Bytes& picture = const_cast<Bytes&>(Frames()[frame]);
        m_grabber->BufferCB(frame, picture.data(), static_cast<long>(picture.size()));
    }

private:
    class CStream final : public IVideoCameraStream {
    public:
        CStream(int width, int height) : m_width(width), m_height(height) {}
        bool Start() override { return true; }
        void Stop() override {}
        int Width() const override { return m_width; }
        int Height() const override { return m_height; }
        int FormatCode() const override { return VIDEO_FORMAT_RGB24; }

    private:
        int m_width;
        int m_height;
    };

    CVideoGrabberCallback* m_grabber = nullptr;
};

class CCountingSink final : public IVideoSink {
public:
    void OnEncodedFrame(const BYTE*, int length, int) override { bytes += length; }
    void OnLocalFrame(const BYTE*) override {}
    long bytes = 0;
};

// Seconds of thread time for the engine to take the 300 frames.
double EngineRun(IVideoEngine& engine, CReplayCameras& cameras)
{
    if (engine.StartCapture(0, 0, 0, 0, 0) != 1)
        return 0.0;
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kFrames; ++i)
        cameras.Step(i);
    const double seconds = ThreadCpuSeconds() - start;
    engine.StopCapture();
    return seconds;
}

// The same frames straight into the library, with the engine's encoder parameters.
double RawRun()
{
    xvid_gbl_init_t init{};
    init.version = 0x10103;
    // The library's own detection of the processor's vector units.
    init.cpu_flags = 0;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    xvid_enc_create_t create{};
    create.version = 0x10103;
    create.profile = XVID_PROFILE_S_L3;
    create.width = kWidth;
    create.height = kHeight;
    create.fincr = 1;
    create.fbase = 10;
    create.max_key_interval = 10;
    create.bquant_ratio = 100;
    create.bquant_offset = 10;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0)
        return 0.0;
    Bytes bitstream(103424);
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
        xvid_enc_frame_t frame{};
        frame.version = 0x10103;
        frame.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
        frame.motion = 0x3053;
        frame.input.csp = XVID_CSP_BGR;
        frame.input.plane[0] = const_cast<BYTE*>(Frames()[i].data());
        frame.input.stride[0] = kWidth * 3;
        frame.quant = 6;
        frame.bitstream = bitstream.data();
        frame.length = -1;
        benchmark::DoNotOptimize(xvid_encore(create.handle, XVID_ENC_ENCODE, &frame, nullptr));
    }
    const double seconds = ThreadCpuSeconds() - start;
    xvid_encore(create.handle, XVID_ENC_DESTROY, nullptr, nullptr);
    return seconds;
}

// Each iteration runs the 300 frames both ways, one after the other, so both see the same machine; the
// row compares the medians of the iterations' thread times per frame.
void BM_VideoEngineOverEncoder(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("VORLAN_HOME", home.path().toUtf8());
    auto cameras = std::make_shared<CReplayCameras>();
    const auto previous = SetVideoCameraBackend(cameras);
    IVideoEngine& engine = *VideoEngineGet();
    CCountingSink sink;
    engine.SetSink(&sink);
    Frames();

    std::vector<double> engineSeconds;
    std::vector<double> rawSeconds;
    for (auto _ : state) {
        engineSeconds.push_back(EngineRun(engine, *cameras));
        rawSeconds.push_back(RawRun());
    }
    engine.SetSink(nullptr);
    SetVideoCameraBackend(previous);

    const double engineMs = MedianOf(engineSeconds) / kFrames * 1e3;
    const double rawMs = MedianOf(rawSeconds) / kFrames * 1e3;
    ReportRow(state,
              {"xvid with its own processor detection, same frames and parameters", "ms CPU/frame", engineMs, rawMs,
               rawMs / std::max(engineMs, 1e-9), 0.9, false, "320x240 encoding"});
}
BENCHMARK(BM_VideoEngineOverEncoder)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
