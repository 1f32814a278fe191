#include "generic/core/StandInGame.h"

#include <cstdio>

#include "generic/core/SysLog.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"

Application* Application::CreateInstance()
{
    return s_instance ? s_instance : new StandInGame;
}

void StandInGame::Init(talvek::IDevice* device)
{
    Application::Init(device);
    talvek::video::IVideoDriver* driver = GetVideoDriver();
    talvek::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures)
        return;
    for (int index = 0; index < kTextureCount; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "standin/texture%02d", index);
        // The texture manager has logged why; the next would fail alike.
        if (!textures->getTexture(kTextureFile, name))
            return;
    }
}

bool StandInGame::GetClearColor(talvek::video::SColor& colour)
{
    colour = talvek::video::SColor(kClearColour);
    return true;
}

bool StandInGame::onEvent(const talvek::SEvent& event)
{
    if (event.EventType != talvek::EET_POINTER_INPUT_EVENT)
        return Application::onEvent(event);
    sys::println("StandInGame: touch %d at %d, %d (kind %d) dropped", event.PointerInput.ID,
                 event.PointerInput.X, event.PointerInput.Y,
                 static_cast<int>(event.PointerInput.Event));
    return false;
}
