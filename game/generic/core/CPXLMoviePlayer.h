// The in-engine movie player of this platform. It plays nothing: the host plays movies (the app
// layer hands it the path after the frame), so every request finishes at once.
#pragma once

class CPXLMoviePlayer;

enum EPXLMoviePlayerState {
    EPXL_MOVIE_LOADED = 1,
    EPXL_MOVIE_FINISHED = 2,
    EPXL_MOVIE_READY = 4,
    EPXL_MOVIE_STOPPED = 9,
};

enum EOrientationType { EORIENTATION_PORTRAIT = 0 };

// Told of the player's state changes.
class CPXLMoviePlayerNotifier {
public:
    virtual ~CPXLMoviePlayerNotifier() = default;
    virtual void OnMovieStateChange(CPXLMoviePlayer* player, EPXLMoviePlayerState state) = 0;
    virtual bool OnAutorotateToInterfaceOrientation(CPXLMoviePlayer* player,
                                                    EOrientationType orientation) = 0;
};

class CPXLMoviePlayer {
public:
    CPXLMoviePlayer(CPXLMoviePlayerNotifier* notifier, void* userData)
        : m_notifier(notifier), m_userData(userData)
    {
    }

    // Both tell the notifier at once that the movie stopped.
    void NotifyMovie(const char* path, bool flag, bool unused);
    void PlayNotifiedMovie();
    void* GetUserData() const { return m_userData; }

private:
    void stopped();

    CPXLMoviePlayerNotifier* m_notifier;
    void* m_userData;
};
