/*
 * Owns the voice channels, one per room and peer, and the set-up and shutdown of the kit they
 * share. Received packets are routed to a channel under the list mutex, while outgoing ones pass
 * from a channel through SendVoice to the current sender under a separate mutex. Because of that
 * split, a packet going out does not wait for work on the channel list.
 */
#include "VoiceEngineOwner.h"

#include "VoiceChannel.h"
#include "VoiceKit.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcVoiceOwner, "vorlan.peer.voice")

namespace {

constexpr unsigned int kInitialVolume = 180;

} // namespace

CVoiceEngineOwner::CVoiceEngineOwner() : CVoiceEngineOwner(GetVoiceKit()) {}

CVoiceEngineOwner::CVoiceEngineOwner(CVoiceKit& kit) : m_kit(kit)
{
    // A virtual call in a constructor runs this class's own version, not an override; the same
    // holds for Terminate in the destructor.
    Init();
}

CVoiceEngineOwner::~CVoiceEngineOwner()
{
    // Channels go first, because their destructors still call the kit.
    RemoveAllChannels();
    Terminate();
}

bool CVoiceEngineOwner::Init()
{
    // The steps stop at the first failure, so a kit that fails to initialise is not asked for the
    // other two. The volumes are set either way.
    const bool ready = m_kit.GIPSVE_Init() != -1 && m_kit.GIPSVE_SetAGCStatus(0) != -1 &&
                       m_kit.GIPSVE_SetNetworkStatus(0) == 0;
    m_kit.GIPSVE_SetSpeakerVolume(kInitialVolume);
    m_kit.GIPSVE_SetMicVolume(kInitialVolume);
    if (!ready)
        qCWarning(lcVoiceOwner, "voice engine kit not initialised (error %d): voice channels stay silent",
                  m_kit.GIPSVE_GetLastError());
    return ready;
}

void CVoiceEngineOwner::Terminate()
{
    m_kit.GIPSVE_Terminate();
}

int CVoiceEngineOwner::SetAgc(int mode)
{
    return m_kit.GIPSVE_SetAGCStatus(mode) == -1 ? -1 : 0;
}

int CVoiceEngineOwner::SetSoundDevices(int waveInDevice, int waveOutDevice)
{
    if (m_kit.GIPSVE_SetSoundDevices(waveInDevice, waveOutDevice, 0) == -1)
        return m_kit.GIPSVE_GetLastError();
    return 0;
}

void CVoiceEngineOwner::SetEchoCancel(bool on)
{
    m_kit.GIPSVE_SetECStatus(on ? 1 : 0);
}

int CVoiceEngineOwner::GetInputLevel()
{
    return m_kit.GIPSVE_GetInputLevel();
}

void CVoiceEngineOwner::SetSpeakerVolume(int level)
{
    m_kit.GIPSVE_SetSpeakerVolume(static_cast<unsigned int>(level));
}

int CVoiceEngineOwner::GetSpeakerVolume()
{
    return m_kit.GIPSVE_GetSpeakerVolume();
}

void CVoiceEngineOwner::SetMicVolume(int level)
{
    m_kit.GIPSVE_SetMicVolume(static_cast<unsigned int>(level));
}

int CVoiceEngineOwner::GetMicVolume()
{
    return m_kit.GIPSVE_GetMicVolume();
}

// The caller must hold m_mutex, and for as long as it uses the iterator.
std::vector<std::unique_ptr<CVoiceChannel>>::iterator CVoiceEngineOwner::Find(DWORD roomId, DWORD peerUid)
{
    return std::find_if(m_channels.begin(), m_channels.end(), [&](const std::unique_ptr<CVoiceChannel>& c) {
        return c->RoomId() == roomId && c->PeerUid() == peerUid;
    });
}

void CVoiceEngineOwner::AddChannel(DWORD roomId, DWORD peerUid)
{
    // Search and insertion share one lock, so two threads cannot both open a channel for the same
    // pair.
    std::lock_guard lock(m_mutex);
    if (Find(roomId, peerUid) == m_channels.end())
        m_channels.push_back(std::make_unique<CVoiceChannel>(*this, roomId, peerUid));
}

// A channel is deleted after the lock is let go: deleting it waits for its packets on their way, whose
// sender may be routing packets into this owner meanwhile.
void CVoiceEngineOwner::RemoveChannel(DWORD roomId, DWORD peerUid)
{
    // Declared before the lock, so it is destroyed after it: locals go in reverse order. Swapping
    // the two lines would delete the channel with the mutex held.
    std::unique_ptr<CVoiceChannel> removed;
    std::lock_guard lock(m_mutex);
    const auto it = Find(roomId, peerUid);
    if (it == m_channels.end())
        return;
    // Moved out first, since erasing a filled entry would delete the channel under the lock.
    removed = std::move(*it);
    m_channels.erase(it);
}

void CVoiceEngineOwner::RemoveAllChannels()
{
    std::vector<std::unique_ptr<CVoiceChannel>> removed;
    std::lock_guard lock(m_mutex);
    // Empties the list in one step; the channels are deleted when the local vector goes, after the
    // unlock.
    removed.swap(m_channels);
}

void CVoiceEngineOwner::OnReceivedRtp(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length)
{
    // Held during delivery, so the channel cannot be removed while the kit takes the packet.
    std::lock_guard lock(m_mutex);
    const auto it = Find(roomId, peerUid);
    if (it != m_channels.end())
        (*it)->OnReceivedRtp(bytes, length);
}

int CVoiceEngineOwner::GetOutputLevel(DWORD roomId, DWORD peerUid)
{
    std::lock_guard lock(m_mutex);
    const auto it = Find(roomId, peerUid);
    return it == m_channels.end() ? 0 : (*it)->GetOutputLevel();
}

std::size_t CVoiceEngineOwner::ChannelCount() const
{
    std::lock_guard lock(m_mutex);
    return m_channels.size();
}

void CVoiceEngineOwner::SetVoiceSender(VoiceSender sender)
{
    // An empty function is stored as a null pointer, so SendVoice has just one case to test.
    auto shared = sender ? std::make_shared<const VoiceSender>(std::move(sender)) : nullptr;
    std::lock_guard lock(m_senderMutex);
    m_sender = std::move(shared);
}

void CVoiceEngineOwner::SendVoice(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length)
{
    std::shared_ptr<const VoiceSender> sender;
    {
        std::lock_guard lock(m_senderMutex);
        // Copying the pointer lets the call run without the mutex, so a sender may itself call
        // SetVoiceSender. A replaced sender stays alive until its call ends, and may therefore
        // still be running after SetVoiceSender has returned.
        sender = m_sender;
    }
    if (sender)
        (*sender)(roomId, peerUid, bytes, length);
}
