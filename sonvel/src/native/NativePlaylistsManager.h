// The playlists of one native music file. The decoder builds one while reading the file; every
// decoder cursor, and each of its two rewind snapshots, holds a deep copy. Used on the thread
// that decodes. A failed allocation makes the manager invalid rather than failing loudly; the
// reader checks IsValid after each step.
#pragma once

#include <cstdint>

#include "core/Array.h"
#include "native/NativeFormat.h"
#include "native/NativePlaylist.h"

namespace sonvel {

// Which element GetPlaylistElement answers.
enum PlaylistElementMode {
    PLAYLIST_ELEMENT_NEXT = 0,      // takes the next element (advances the playlist)
    PLAYLIST_ELEMENT_CURRENT = 1,   // the element last taken
    PLAYLIST_ELEMENT_AT_INDEX = 2,  // the element at a position
};

class NativePlaylistsManager {
public:
    NativePlaylistsManager() = default;
    // Deep copy; invalid when memory runs out.
    NativePlaylistsManager(const NativePlaylistsManager& other);
    ~NativePlaylistsManager();
    NativePlaylistsManager& operator=(const NativePlaylistsManager&) = delete;

    // Drops every playlist and makes room for `count` (all empty until added); valid again
    // unless that fails.
    void Init(int count);
    void AddPlaylist(int index, const PlaylistInfos& info);
    // Forward to the playlist the record names (an index outside the table makes the manager
    // invalid).
    void AddGroup(const GroupInfos& info);
    void AddPlaylistElement(const PlaylistElementInfos& info);

    // Null when the playlist or the element does not exist.
    const PlaylistElement* GetPlaylistElement(int playlist, PlaylistElementMode mode, int index);
    const PlaylistElement* PeekAtNextPlaylistElement(int playlist);
    // A negative or unknown index does nothing.
    void ResetPlaylist(int playlist);
    void ResetAllPlaylists();
    void SetPlaylistToPreviousState(int playlist);
    // Playlist `to` takes over the state of playlist `from` (both of the same shape).
    void TransposePlaylistParameters(int from, int to);
    // Copies validity and every playlist's state from a manager of the same shape.
    void SetState(const NativePlaylistsManager& other);

    int GetNbPlaylists() const { return m_playlists.Count(); }
    bool IsValid() const { return m_valid != 0; }
    // Null when out of range or not added.
    NativePlaylist* GetPlaylist(int index);
    const NativePlaylist* GetPlaylist(int index) const;

private:
    void Clear();

    uint8_t m_valid = 1;
    Array<NativePlaylist*> m_playlists;  // owned; null until added
};

}  // namespace sonvel
