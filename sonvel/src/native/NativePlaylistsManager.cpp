/*
 * Keeps an owned table of playlists and passes each request to the one at the given index. Init
 * sizes the table with null slots, AddPlaylist fills a slot, and AddGroup and AddPlaylistElement
 * need that slot filled, as they find their playlist through GetPlaylist. A bad index or a failed
 * allocation while building ends up in m_valid, while lookups with a bad index just answer null or
 * do nothing. The copy constructor clones the playlists; SetState moves state between playlists
 * that already exist on both sides.
 */
#include "native/NativePlaylistsManager.h"

namespace sonvel {

NativePlaylistsManager::NativePlaylistsManager(const NativePlaylistsManager& other)
    : m_valid(other.m_valid)
{
    if (!m_playlists.Resize(other.m_playlists.Count(), nullptr)) {
        m_valid = 0;
        return;
    }
    for (int i = 0; i < m_playlists.Count(); ++i) {
        // An empty slot stays null in the copy and does not count as a failure.
        if (!other.m_playlists[i])
            continue;
        m_playlists[i] = other.m_playlists[i]->Clone();
        // The clones made so far stay in the table, and the destructor releases them through
        // Clear.
        if (!m_playlists[i]) {
            m_valid = 0;
            return;
        }
    }
}

NativePlaylistsManager::~NativePlaylistsManager()
{
    Clear();
}

void NativePlaylistsManager::Clear()
{
    for (int i = 0; i < m_playlists.Count(); ++i)
        Delete(m_playlists[i]);
    m_playlists.Clear();
}

void NativePlaylistsManager::Init(int count)
{
    Clear();
    // A negative count leaves the table empty and the manager invalid.
    m_valid = count >= 0 && m_playlists.Resize(count, nullptr);
}

NativePlaylist* NativePlaylistsManager::GetPlaylist(int index)
{
    return index >= 0 && index < m_playlists.Count() ? m_playlists[index] : nullptr;
}

const NativePlaylist* NativePlaylistsManager::GetPlaylist(int index) const
{
    return index >= 0 && index < m_playlists.Count() ? m_playlists[index] : nullptr;
}

void NativePlaylistsManager::AddPlaylist(int index, const PlaylistInfos& info)
{
    if (index < 0 || index >= m_playlists.Count()) {
        m_valid = 0;
        return;
    }
    // Adding at an index that is already filled replaces the playlist there.
    Delete(m_playlists[index]);
    m_playlists[index] = New<NativePlaylist>(info);
    if (!m_playlists[index])
        m_valid = 0;
}

void NativePlaylistsManager::AddGroup(const GroupInfos& info)
{
    NativePlaylist* playlist = GetPlaylist(info.playlistIndex);
    if (!playlist) {
        m_valid = 0;
        return;
    }
    playlist->AddGroup(info);
    // The flag takes this playlist's answer, so it speaks for the record added last.
    m_valid = playlist->IsValid();
}

void NativePlaylistsManager::AddPlaylistElement(const PlaylistElementInfos& info)
{
    NativePlaylist* playlist = GetPlaylist(info.playlistIndex);
    if (!playlist) {
        m_valid = 0;
        return;
    }
    playlist->AddPlaylistElement(info);
    m_valid = playlist->IsValid();
}

const PlaylistElement*
NativePlaylistsManager::GetPlaylistElement(int index, PlaylistElementMode mode, int position)
{
    NativePlaylist* playlist = GetPlaylist(index);
    if (!playlist)
        return nullptr;
    switch (mode) {
    case PLAYLIST_ELEMENT_NEXT:
        return playlist->GetPlaylistElement();
    case PLAYLIST_ELEMENT_CURRENT:
        return playlist->GetCurrentElement();
    case PLAYLIST_ELEMENT_AT_INDEX:
        return playlist->GetPlaylistElement(position);
    }
    // Reached with a mode value outside the three enumerators.
    return nullptr;
}

const PlaylistElement* NativePlaylistsManager::PeekAtNextPlaylistElement(int index)
{
    NativePlaylist* playlist = GetPlaylist(index);
    return playlist ? playlist->PeekAtNextElement() : nullptr;
}

void NativePlaylistsManager::ResetPlaylist(int index)
{
    if (NativePlaylist* playlist = GetPlaylist(index))
        playlist->Reset();
}

void NativePlaylistsManager::ResetAllPlaylists()
{
    for (int i = 0; i < m_playlists.Count(); ++i)
        ResetPlaylist(i);
}

void NativePlaylistsManager::SetPlaylistToPreviousState(int index)
{
    if (NativePlaylist* playlist = GetPlaylist(index))
        playlist->SetToPreviousState();
}

void NativePlaylistsManager::TransposePlaylistParameters(int from, int to)
{
    if (from == to)
        return;
    NativePlaylist* source = GetPlaylist(from);
    NativePlaylist* target = GetPlaylist(to);
    if (source && target)
        target->SetState(*source);
}

void NativePlaylistsManager::SetState(const NativePlaylistsManager& other)
{
    m_valid = other.m_valid;
    // Stops at the end of the shorter table; a pair with a null on either side is left as it is.
    for (int i = 0; i < m_playlists.Count() && i < other.m_playlists.Count(); ++i) {
        if (m_playlists[i] && other.m_playlists[i])
            m_playlists[i]->SetState(*other.m_playlists[i]);
    }
}

}  // namespace sonvel
