/*
 * Stores a requested chapter change over the previous one and counts the requests.
 */
#include "gameplay/Gameplay.h"

Gameplay* Gameplay::s_instance = nullptr;

void Gameplay::ChangeChapter(int chapter, int worldId, int objectId)
{
    m_chapterChange.chapter = chapter;
    m_chapterChange.worldId = worldId;
    m_chapterChange.objectId = objectId;
    ++m_chapterChangeCount;
}
