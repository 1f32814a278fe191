/*
 * Answers either movie request by reporting EPXL_MOVIE_STOPPED from inside the call, without
 * reading the path.
 */
#include "generic/core/CPXLMoviePlayer.h"

void CPXLMoviePlayer::NotifyMovie(const char*, bool, bool)
{
    stopped();
}

void CPXLMoviePlayer::PlayNotifiedMovie()
{
    stopped();
}

void CPXLMoviePlayer::stopped()
{
    if (m_notifier)
        m_notifier->OnMovieStateChange(this, EPXL_MOVIE_STOPPED);
}
